#pragma once
// A hook server on a system port of loopback with its loop on a thread of its own, for tests that
// put a handler of their own in place of the host's. Stopped and joined when it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "link/hook_server.hpp"

namespace lt::test {

class HookServerLoop {
public:
  // Call once, inside a test's set-up (it asserts).
  void start(HookHandler handler, SaveWaiter wait_for_save = {}, EndingCheck ending = {}) {
    auto listener = bind_loopback(0);
    ASSERT_TRUE(listener) << listener.error();
    auto server = HookServer::start(std::move(*listener));
    ASSERT_TRUE(server) << server.error();
    stop_ = (*server)->stopper();
    port_ = (*server)->port();
    loop_ = std::thread([s = std::move(*server), handler = std::move(handler),
                         wait_for_save = std::move(wait_for_save),
                         ending = std::move(ending)]() mutable {
      serve_hooks(std::move(s), std::move(handler), std::move(wait_for_save), std::move(ending));
    });
  }
  void stop() {
    if (stop_)
      stop_();
    if (loop_.joinable())
      loop_.join();
  }
  ~HookServerLoop() { stop(); }

  std::uint16_t port() const { return port_; }

private:
  std::function<void()> stop_;
  std::uint16_t port_ = 0;
  std::thread loop_;
};

} // namespace lt::test
