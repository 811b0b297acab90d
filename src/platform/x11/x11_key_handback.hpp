#pragma once
// Keys typed while an arrow key is held over a panel, given back to the focused window.
//
// While a passively grabbed key is down, X routes the whole keyboard to the grabbing client. The
// key source therefore ends that grab as soon as it reads the arrow's press (each repeat of the
// arrow starts it anew), and what is typed from then on goes to the focused window directly. A key
// typed in the instant between the arrow's press and the end of the grab came to the host: it is
// typed again through XTest, in the order it came, as a press and a release. Modifier keys are not
// typed again: the server has already taken their state in, and a modifier typed again would be
// released while the user still holds it. Nothing here waits for the host: a host that hangs with
// an arrow down holds the keyboard only until that arrow is released.
#include <X11/Xlib.h>

#include <vector>

namespace lt::x11 {

class KeyHandBack {
public:
  // Checks for XTest and reads which keys are modifiers.
  explicit KeyHandBack(Display* display);
  KeyHandBack(const KeyHandBack&) = delete;
  KeyHandBack& operator=(const KeyHandBack&) = delete;

  // Reads the modifier keys again (after the keyboard mapping changed).
  void reload();

  // Ends the keyboard grab an arrow's press started: keys typed from now on reach the focused
  // window.
  void end_grab();

  // Types the key of `press`, which came to the host during the grab, again for the focused
  // window. Answers whether it did (false for a modifier, or without XTest).
  bool hand_back(const XKeyEvent& press);

private:
  Display* display_;
  bool xtest_ = false;
  std::vector<bool> modifier_; // by key code
};

} // namespace lt::x11
