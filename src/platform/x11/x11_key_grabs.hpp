#pragma once
// Passive grabs of the arrow keys on the root window, and the per-connection error log they need.
//
// A grab another client already holds (a window manager binds Ctrl+Alt+Left or Super+Left, say)
// is refused with BadAccess for that one key and modifier set; the others still hold. Errors of
// this connection are taken off Xlib's process-wide error handler (which belongs to GTK, and whose
// default ends the process) and logged here with the serial of the request that caused them.
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace lt::x11 {

// Logs every error of `display` instead of handing it to the process-wide handler, until the log
// goes.
class ErrorLog {
public:
  explicit ErrorLog(Display* display);
  ~ErrorLog();
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  // Takes this connection's errors off the global handler again: an extension set up since may
  // have put its own hooks in for its error codes.
  void install();

  // How many errors (with `code`, or of any kind) were caused by requests from serial `first` on.
  // Call after an XSync, so that every answer is in. Older errors are forgotten.
  int count_since(unsigned long first, std::optional<unsigned char> code = std::nullopt) const;

private:
  Display* display_;
};

struct ArrowKeyCode {
  KeyCode keycode;
  std::uint64_t code; // the host's key code (platform/key_source.hpp)
};

// The four arrow keys as this server's keyboard has them (a key it lacks is left out).
std::vector<ArrowKeyCode> arrow_keycodes(Display* display);

// Every modifier set an arrow key is taken with: none, Shift, Control, Alt and Super (Mod4) in
// every combination, each also with Caps Lock, Num Lock and both (a lock must not let the key
// through).
// Not "any modifier": one refused combination would refuse the whole grab.
std::vector<unsigned> grab_masks(Display* display);

// Grabs every key with every mask on `root`; waits for the server's answers. Answers how many
// of the grabs were refused because another client holds them.
int grab_keys(Display* display, Window root, const std::vector<ArrowKeyCode>& keys,
              const std::vector<unsigned>& masks, const ErrorLog& errors);

// Lets go of every grab of these keys on `root` that this connection holds.
void release_keys(Display* display, Window root, const std::vector<ArrowKeyCode>& keys);

// Moves the grabs from `held_keys` with `held_masks` to `keys` with `masks` after the keyboard's
// mapping changed: takes every wanted grab again first (one held already stays held throughout,
// one another client held is tried again) and then lets go of those no longer wanted. Answers how
// many grabs were refused.
int move_grabs(Display* display, Window root, const std::vector<ArrowKeyCode>& held_keys,
               const std::vector<unsigned>& held_masks, const std::vector<ArrowKeyCode>& keys,
               const std::vector<unsigned>& masks, const ErrorLog& errors);

} // namespace lt::x11
