#pragma once
// The hook server's TCP listener on 127.0.0.1.
#include <cstdint>

#include "base/result.hpp"

namespace lt {

inline constexpr std::uint16_t PREFERRED_HOOK_PORT = 47823;

// The listen backlog: the system's largest (/proc/sys/net/core/somaxconn, else SOMAXCONN), so
// that a burst of hooks waits in the kernel's queue instead of being refused.
int hook_listen_backlog();

// A listening socket; owns its descriptor.
class HookListener {
public:
  HookListener() = default;
  HookListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  HookListener(HookListener&& other) noexcept;
  HookListener& operator=(HookListener&& other) noexcept;
  HookListener(const HookListener&) = delete;
  HookListener& operator=(const HookListener&) = delete;
  ~HookListener();

  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }
  // Hands the descriptor over; the listener no longer closes it.
  int release();

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Binds 127.0.0.1:`port` (address reuse on, backlog hook_listen_backlog()) and reads back the port it got, so that
// port 0 yields the one the system chose.
Result<HookListener> bind_loopback(std::uint16_t port);

// 127.0.0.1:47823, or a port the system chooses when that one is taken. The error is the one of
// the second attempt.
Result<HookListener> bind_hook_listener();

} // namespace lt
