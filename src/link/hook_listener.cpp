#include "link/hook_listener.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace lt {

HookListener::HookListener(HookListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

HookListener& HookListener::operator=(HookListener&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    port_ = other.port_;
  }
  return *this;
}

HookListener::~HookListener() {
  if (fd_ >= 0)
    ::close(fd_);
}

int HookListener::release() {
  return std::exchange(fd_, -1);
}

namespace {
Error sys_error(const char* what) {
  return Error{std::string(what) + ": " + std::strerror(errno)};
}
} // namespace

int hook_listen_backlog() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  long most = 0;
  if (in >> most && most > 0)
    return static_cast<int>(std::min<long>(most, 65535));
  return SOMAXCONN;
}

Result<HookListener> bind_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return sys_error("socket");
  HookListener listener(fd, 0); // closes fd on every early return

  // SO_REUSEADDR only: it lets a restarted host take its port back from connections still in
  // TIME_WAIT. SO_REUSEPORT would let a second instance share a port that one already listens on.
  const int yes = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0)
    return sys_error("setsockopt");

  // Accepted connections inherit this. The HTTP library writes an answer's head and body
  // separately; with Nagle's algorithm on, the body would wait for the peer's delayed
  // acknowledgement (40 ms) on every request of a kept-alive connection.
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes) != 0)
    return sys_error("setsockopt");

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return sys_error("bind");
  if (::listen(fd, hook_listen_backlog()) != 0)
    return sys_error("listen");

  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
    return sys_error("getsockname");
  return HookListener(listener.release(), ntohs(local.sin_port));
}

Result<HookListener> bind_hook_listener() {
  auto preferred = bind_loopback(PREFERRED_HOOK_PORT);
  if (preferred)
    return preferred;
  return bind_loopback(0);
}

} // namespace lt
