#pragma once
// What the user sees of a panel from the moment its window maps: the window is looked at as fast
// as Xlib allows (its map state, then the screen's pixels where it lies, as the X server or the
// compositing manager put them there), and every look is judged: is anything of the panel on
// screen, and does the panel show its game.
#include <chrono>
#include <functional>
#include <string>

namespace lt::test {

struct FirstLook {
  using Seconds = std::chrono::duration<double>;
  // From the start to the first look that found the window mapped.
  Seconds mapped_after{0};
  // Something of the panel showed on screen within the limit.
  bool appeared = false;
  // From the start to the first look that showed something of the panel.
  Seconds visible_after{0};
  // That first look showed the game.
  bool drawn_when_visible = false;
  // From the start to the first look that showed the panel with its game; zero when none did.
  Seconds drawn_after{0};
  // Looks taken while the window was mapped, and how many of them showed the panel without its
  // game (what the user must never see).
  int looks = 0;
  int undrawn_looks = 0;
};

// Takes a picture of the screen, runs `start` on a thread of its own (e.g. the hook that shows the
// panel) and watches the client window whose WM_WINDOW_ROLE is `role` until it showed its game or
// `limit` passed. A look shows the panel when its pixels differ from the picture taken before;
// it shows the game when the panel's field holds more than two colours (an empty page leaves it
// one colour, the shell without its game two).
FirstLook watch_first_look(const std::string& role, const std::function<void()>& start,
                           std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace lt::test
