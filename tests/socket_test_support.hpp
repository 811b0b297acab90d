#pragma once
// Loopback sockets for tests of who owns a connection: a listener of this process, a client
// connection to a port, the two ends of a connection, and a listener run by the account nobody.
#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "base/socket_diag.hpp"

namespace lt::test {

inline constexpr uid_t NOBODY = 65534;

// A listener on 127.0.0.1 and a port the system chooses.
class Listener {
public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(fd_, 8) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A connected client socket to 127.0.0.1:`port`, or -1.
inline int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The own and the far end of a connected IPv4 socket.
inline std::pair<Ipv4Endpoint, Ipv4Endpoint> ends_of(int fd) {
  sockaddr_in own{}, far{};
  socklen_t len = sizeof own;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len);
  len = sizeof far;
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&far), &len);
  return {Ipv4Endpoint{own.sin_addr.s_addr, ntohs(own.sin_port)},
          Ipv4Endpoint{far.sin_addr.s_addr, ntohs(far.sin_port)}};
}

// A listener in a child process of the account nobody (the caller must be root): on 127.0.0.1,
// or on [::] for IPv6 only, at `port` (0: one the system chooses). It never accepts.
class ForeignListener {
public:
  enum class Family { Ipv4, Ipv6Only };
  ForeignListener(Family family, std::uint16_t port) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_fds[0]);
      if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
        ::_exit(1);
      const std::uint16_t bound = listen_on(family, port);
      if (::write(pipe_fds[1], &bound, sizeof bound) != sizeof bound || bound == 0)
        ::_exit(1);
      for (;;)
        ::pause();
    }
    ::close(pipe_fds[1]);
    std::uint16_t bound = 0;
    if (pid_ > 0 && ::read(pipe_fds[0], &bound, sizeof bound) == sizeof bound)
      port_ = bound;
    ::close(pipe_fds[0]);
  }
  ~ForeignListener() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;
  std::uint16_t port() const { return port_; } // 0: it could not listen

private:
  static std::uint16_t listen_on(Family family, std::uint16_t port) {
    if (family == Family::Ipv4) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(port);
      socklen_t len = sizeof addr;
      if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0 ||
          ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
      return ntohs(addr.sin_port);
    }
    const int s = ::socket(AF_INET6, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_any;
    addr.sin6_port = htons(port);
    socklen_t len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return 0;
    return ntohs(addr.sin6_port);
  }

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

} // namespace lt::test
