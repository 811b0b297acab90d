#pragma once
// A value that carries its own mutex. The only way to the value is an accessor that holds the lock
// for as long as it lives:
//
//   auto sessions = core.sessions.lock();
//   sessions->emplace(id, Session{});
//
// A lock that cannot be taken is a failed internal check: the process ends (std::mutex::lock only
// throws on a broken system state, and no holder of our locks can be left half-way).
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "base/diag.hpp"

namespace lt {

template <class T> class Guarded {
public:
  class Access {
  public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

  private:
    friend class Guarded;
    Access(std::mutex& m, T& value) : lock_(m, std::defer_lock), value_(&value) {
      try {
        lock_.lock();
      } catch (const std::system_error& e) {
        fatal_check(std::string("lock failed: ") + e.what());
      }
    }
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Access lock() { return Access(mutex_, value_); }

private:
  std::mutex mutex_;
  T value_{};
};

} // namespace lt
