#pragma once
// The desktop's list of top-level windows, as the terminal locator and the session watcher see it.
//
// Implementations: platform/x11 (EWMH window manager hints over an own X connection) and
// platform/fake (a scripted list for tests). Host code reaches the one in use through
// window_system(); main installs the real one with set_window_system() before any panel exists.
//
// Threads: list_windows() may be called from any thread; implementations serialise themselves.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bounds.hpp"

namespace lt {

// Layers as the host compares them: ordinary application windows are on layer 0; windows kept
// above others (utility panels, keep-above windows) and docks are above it.
inline constexpr std::int64_t NORMAL_WINDOW_LAYER = 0;
inline constexpr std::int64_t FLOATING_WINDOW_LAYER = 3;
inline constexpr std::int64_t DOCK_WINDOW_LAYER = 20;

// One window of the list. A field the system could not tell is empty; the host skips or defaults
// such windows itself, so an implementation reports what it knows and leaves out nothing else.
struct WindowListEntry {
  std::optional<std::int64_t> owner_pid;
  std::optional<std::int64_t> layer;
  std::optional<Bounds> bounds; // the whole window including its frame
  std::optional<std::int64_t> number;
  std::optional<bool> on_screen; // shown now: mapped, not minimised, on the current desktop
};

class WindowSystem {
public:
  virtual ~WindowSystem() = default;
  // Every window of the desktop, shown or not, front to back; desktop backgrounds are left out.
  // Empty optional when the system gave no list at all.
  virtual std::optional<std::vector<WindowListEntry>> list_windows() = 0;
};

namespace detail {
struct WindowSystemSlot {
  std::mutex lock;
  std::shared_ptr<WindowSystem> installed;
};
inline WindowSystemSlot& window_system_slot() {
  static WindowSystemSlot slot;
  return slot;
}
// Used while nothing is installed (no display, or a host without a desktop): an empty list.
class NoWindowSystem final : public WindowSystem {
public:
  std::optional<std::vector<WindowListEntry>> list_windows() override {
    return std::vector<WindowListEntry>{};
  }
};
} // namespace detail

// Installs the window list the host uses from now on (nullptr: none, every list is empty).
inline void set_window_system(std::shared_ptr<WindowSystem> system) {
  auto& slot = detail::window_system_slot();
  std::lock_guard guard(slot.lock);
  slot.installed = std::move(system);
}

// The installed window list; one that always answers an empty list when none is installed.
inline std::shared_ptr<WindowSystem> window_system() {
  auto& slot = detail::window_system_slot();
  std::lock_guard guard(slot.lock);
  if (!slot.installed)
    return std::make_shared<detail::NoWindowSystem>();
  return slot.installed;
}

} // namespace lt
