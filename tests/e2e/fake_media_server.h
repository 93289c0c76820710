// A fake UPnP media server for fault tests: it answers M-SEARCH for
// MediaServer devices (at once, or as late as it is told), serves a device description (of MediaServer:3, a
// higher version than the add-on searches for) with a ContentDirectory, and
// treats every SOAP action as its behaviour says: it never answers, it
// starts an answer and closes the connection halfway, it announces an
// answer of 1 GiB and then sends nothing more, it answers at once and
// without end: every Search or Browse page holds 1000 new video items and
// claims four billion matches (GetSystemUpdateID always answers 1), or it
// answers what the test's script says. Its sockets are made
// in the network namespace whose path is given (a lab's server side), so it
// is reachable only there. The friendly name goes into the description as it
// stands (markup in it makes the description malformed).
//
// Start and Stop from one thread; the server runs threads of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::lab {

struct FakeAnnouncements {
  int max_age_seconds = 1800;                // how long an announcement holds
  std::chrono::milliseconds alive_every{0};  // NOTIFY ssdp:alive this often (0: never)
  std::chrono::milliseconds answer_after{0};  // answers each M-SEARCH this much later
};

class Lab;

class FakeMediaServer {
 public:
  enum class Behaviour { kNeverAnswer, kCloseHalfway, kHugeAnswer, kEndlessPages, kScripted };
  // The whole HTTP response to one SOAP request (empty: the connection is
  // closed unanswered); called on the server's threads.
  using ActionScript = std::function<std::string(const std::string& request)>;
  FakeMediaServer(std::string friendly_name, std::string udn, Behaviour behaviour, FakeAnnouncements announcements = {});
  // A kScripted server.
  FakeMediaServer(std::string friendly_name, std::string udn, ActionScript script, FakeAnnouncements announcements = {});
  FakeMediaServer(const FakeMediaServer&) = delete;
  FakeMediaServer& operator=(const FakeMediaServer&) = delete;
  ~FakeMediaServer();  // stops

  // Opens its sockets inside the namespace (e.g. /run/netns/NAME-s), at
  // address (an address of that namespace), and starts serving; false on failure.
  bool Start(const std::string& namespace_path, const std::string& address);
  // Start in the lab's server namespace, at the lab server's address.
  bool StartIn(const Lab& lab);
  void Stop();
  // SOAP requests received so far.
  int ActionsReceived() const { return actions_.load(); }
  // Search and Browse pages of more than one item answered so far
  // (kEndlessPages): a listing's pages, not the one-item count checks.
  int PagesServed() const { return pages_.load(); }
  // Device descriptions served so far.
  int DescriptionsServed() const { return descriptions_.load(); }

 private:
  void ServeSsdp();
  // The head lines of an answer or announcement that name this device.
  std::string DeviceHeaders() const;
  void ServeHttp();
  void ServeConnection(int fd);
  std::string Description() const;

  const std::string friendly_name_;
  const std::string udn_;
  const Behaviour behaviour_;
  const ActionScript script_;
  const FakeAnnouncements announcements_;
  std::string address_;
  int port_ = 0;
  int ssdp_fd_ = -1;
  int http_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};  // becomes readable at Stop
  std::atomic<int> actions_{0};
  std::atomic<int> descriptions_{0};
  std::atomic<int> pages_{0};
  std::thread ssdp_thread_;
  std::thread http_thread_;
  std::mutex connections_mutex_;
  std::vector<std::thread> connection_threads_;
};

}  // namespace kv::lab
