/*
 * Serves a scripted window list under a mutex and counts each list_windows call. nullopt stands
 * for a list that cannot be read, and window() builds an entry on the ordinary layer.
 */
#include "platform/fake/fake_window_system.hpp"

namespace lt {

void FakeWindowSystem::set_windows(std::optional<std::vector<WindowListEntry>> windows) {
  std::lock_guard guard(lock_);
  windows_ = std::move(windows);
}

std::optional<std::vector<WindowListEntry>> FakeWindowSystem::list_windows() {
  ++calls_;
  std::lock_guard guard(lock_);
  return windows_;
}

WindowListEntry FakeWindowSystem::window(std::int64_t pid, Bounds bounds, std::int64_t number,
                                         bool on_screen) {
  return WindowListEntry{pid, NORMAL_WINDOW_LAYER, bounds, number, on_screen};
}

} // namespace lt
