#pragma once
// An in-memory window list for tests: the test sets the windows (or "no list") and reads how
// often the list was asked for.
#include <atomic>
#include <mutex>

#include "platform/window_system.hpp"

namespace lt {

class FakeWindowSystem final : public WindowSystem {
public:
  // The list the next calls answer, front to back; nullopt: the system gives no list.
  void set_windows(std::optional<std::vector<WindowListEntry>> windows);
  std::optional<std::vector<WindowListEntry>> list_windows() override;
  int calls() const { return calls_.load(); }

  // An ordinary shown application window of `pid` with these frame bounds and window number.
  static WindowListEntry window(std::int64_t pid, Bounds bounds, std::int64_t number,
                                bool on_screen = true);

private:
  std::mutex lock_;
  std::optional<std::vector<WindowListEntry>> windows_ = std::vector<WindowListEntry>{};
  std::atomic<int> calls_{0};
};

} // namespace lt
