// A small HTTP/1.1 server for tests, bound to 127.0.0.1 on a free port. Each
// route answers with a fixed status, headers and body, or with a body that
// never ends, or with a body cut short before its announced length. One
// thread per connection; Connection: close. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::testing {

struct Route {
  int status = 200;
  std::string headers;  // extra header lines, each ended by "\r\n"
  std::string body;
  bool endless = false;       // after body, send bytes until the client leaves
  bool cut_short = false;     // announce twice the body's length, send the body, close
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  void Add(const std::string& path, Route route);
  // "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const;
  int port() const { return port_; }
  // The User-Agent of the last request (empty before one).
  std::string LastUserAgent();

 private:
  void Accept();
  void Serve(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::string last_user_agent_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace kv::testing
