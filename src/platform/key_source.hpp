#pragma once
// Where the arrow keys over a panel come from: a source that follows the pointer, takes the four
// arrow keys away from the focused window while the host wants them, and reports every press.
//
// Implementations: platform/x11 (passive key grabs on the root window, held only while the
// pointer is over a panel that wants keys) and platform/fake (scripted, for tests). Host code
// reaches the one in use through key_source(); the GTK shell installs the X11 one when it opens
// its display. A host without a desktop has none and starts no key listener.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.hpp"

namespace lt {

// The host's key codes of the four arrow keys (the numbering of Apple's virtual key codes, which
// every source translates its own keys into).
inline constexpr std::uint64_t KEY_CODE_LEFT = 123;
inline constexpr std::uint64_t KEY_CODE_RIGHT = 124;
inline constexpr std::uint64_t KEY_CODE_DOWN = 125;
inline constexpr std::uint64_t KEY_CODE_UP = 126;

// A pointer position in logical points, global screen coordinates with the origin at the top left
// of the main display.
struct PointerPosition {
  double x = 0, y = 0;
};

// What the host answers a source. Both are called on the source's own thread (the one in run()).
struct KeyHooks {
  // Whether the arrow keys are wanted with the pointer at this position: while they are, the
  // source takes them away from the focused window. Asked whenever the pointer moved or
  // refresh() was called; it must answer quickly.
  std::function<bool(PointerPosition pointer)> wants_keys;
  // An arrow key went down (once per key repeat too), whatever modifiers were held, with the
  // pointer where it was at the press (none when the source could not tell). Answers true when
  // the host took the key. A source that took the key away before asking cannot hand it back: it
  // is then lost, which only happens when the panels changed an instant before the press.
  std::function<bool(std::uint64_t code, std::optional<PointerPosition> pointer)> key_down;
};

class KeySource {
public:
  virtual ~KeySource() = default;
  // Connects to the desktop and checks that keys can be taken and the pointer followed. An error
  // text when not; run() must not be called then. Called once, on the thread that calls run().
  virtual Status open() = 0;
  // Follows the pointer and reports keys on the calling thread. Returns only when the source
  // cannot go on (its desktop went away) or, for test doubles, when told to stop.
  virtual void run(KeyHooks hooks) = 0;
  // Any thread: ask wants_keys again soon at the current pointer position, because what the
  // host wants changed (a panel was shown, hidden, moved or closed). Cheap; calls may pile up.
  virtual void refresh() = 0;
};

namespace detail {
struct KeySourceSlot {
  std::mutex lock;
  std::shared_ptr<KeySource> installed;
};
inline KeySourceSlot& key_source_slot() {
  static KeySourceSlot slot;
  return slot;
}
} // namespace detail

// Installs the key source the host uses from now on (nullptr: none).
inline void set_key_source(std::shared_ptr<KeySource> source) {
  auto& slot = detail::key_source_slot();
  std::lock_guard guard(slot.lock);
  slot.installed = std::move(source);
}

// The installed key source, or nullptr when the host has none.
inline std::shared_ptr<KeySource> key_source() {
  auto& slot = detail::key_source_slot();
  std::lock_guard guard(slot.lock);
  return slot.installed;
}

} // namespace lt
