/*
 * Answers HTTP requests from a table of routes, so that tests can stage success, error, endless
 * and truncated replies. The constructor listens and starts the acceptor thread, which starts a
 * thread running Serve for each connection; Serve reads one request, copies its route and writes
 * the reply. One mutex guards the routes, the last User-Agent and the growing list of connection
 * threads, while an atomic flag ends both the accept loop and endless bodies.
 */
#include "components/httpdownload/testing/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace kv::testing {
namespace {

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // A send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a departed client
    // into an error here instead of a SIGPIPE that would end the test process.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string HeaderValue(const std::string& request, const std::string& name) {
  size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  // Skips the name plus CR, LF, colon and space: 10 + 4 = 14 characters for User-Agent.
  at += name.size() + 4;
  return request.substr(at, request.find("\r\n", at) - at);
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then reads
  // back.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  // The acceptor must end first: it alone appends to connections_, which is then joined without
  // the lock.
  acceptor_.join();
  close(listener_);
  for (std::thread& t : connections_) t.join();
}

void LoopbackHttpServer::Add(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackHttpServer::LastUserAgent() {
  std::lock_guard lock(mutex_);
  return last_user_agent_;
}

void LoopbackHttpServer::Accept() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void LoopbackHttpServer::Serve(int fd) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  size_t path_start = request.find(' ');
  size_t path_end = path_start == std::string::npos ? path_start : request.find(' ', path_start + 1);
  std::string path = path_end == std::string::npos ? "" : request.substr(path_start + 1, path_end - path_start - 1);
  Route route;
  bool found = false;
  {
    // The route is copied under the lock and sent after it, so that an endless reply does not
    // block Add or Accept.
    std::lock_guard lock(mutex_);
    last_user_agent_ = HeaderValue(request, "User-Agent");
    auto it = routes_.find(path);
    if (it != routes_.end()) {
      route = it->second;
      found = true;
    }
  }
  if (!found) route = Route{404, "", "not found"};
  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " Status\r\nConnection: close\r\n" + route.headers;
  if (!route.endless) {
    // The extra 1 makes even an empty body fall short: 0 bytes are announced as 1, 9000 as 18001.
    size_t announced = route.cut_short ? route.body.size() * 2 + 1 : route.body.size();
    head += "Content-Length: " + std::to_string(announced) + "\r\n";
  }
  head += "\r\n";
  if (SendAll(fd, head.data(), head.size()) && SendAll(fd, route.body.data(), route.body.size()) && route.endless) {
    std::string chunk(16384, 'x');
    while (!stopping_ && SendAll(fd, chunk.data(), chunk.size())) {
    }
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace kv::testing
