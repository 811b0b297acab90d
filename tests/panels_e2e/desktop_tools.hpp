#pragma once
// Looking at real windows from outside, as a user's tools see them: xdotool, xprop, xwininfo and
// ImageMagick on the test's own display.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lt::test {

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};

// Polls `ok` every 50 ms until it answers true or `limit` has passed; answers the last answer.
template <class F>
bool eventually(F&& ok, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ok())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ok();
}

// Top-level windows whose WM_NAME is exactly `name`.
std::vector<std::string> windows_named(const std::string& name);
// The first window named `name` once the window manager shows it, or "" after a generous wait.
// A client names its window before mapping it: found earlier, the window may still be placed by
// the window manager after a test has moved it.
std::string shown_window_named(const std::string& name);
// The client window whose WM_WINDOW_ROLE is `role` among those named `name`, or "".
std::string window_with_role(const std::string& name, const std::string& role);
// One property as xprop prints it ("" when missing).
std::string property(const std::string& window, const std::string& name);
std::optional<Geometry> geometry(const std::string& window);
// Where the page draws its square field inside a panel of geometry `panel`: centred in the stage
// between the title bar (32 px) and the status bar (48 px and a 16 px margin below it).
Geometry field_of(const Geometry& panel);
// The window id of _NET_ACTIVE_WINDOW as a decimal string ("0" for none).
std::string active_window();
// _NET_CLIENT_LIST_STACKING, bottom to top, as decimal ids.
std::vector<std::string> stacking();
// Saves a picture of the whole display; answers the path or "".
std::string screenshot(const std::string& name);
// The colour of one pixel of a screenshot as ImageMagick names it, e.g. "srgb(253,90,70)".
std::string pixel_at(const std::string& png, int x, int y);
// The number of distinct colours in a rectangle of a screenshot (0 on failure).
int colours_in(const std::string& png, const Geometry& area);
// The mean brightness of a rectangle of a screenshot, from 0 (black) to 1 (white); -1 on failure.
double brightness_of(const std::string& png, const Geometry& area);
// How many pixels of `area_a` in screenshot `png_a` differ from those of the same-sized `area_b`
// in `png_b` by more than rounding: WebKit draws the same picture a shade apart at antialiased
// edges depending on whether an element was last drawn in a layer of its own (after a glide, say).
// Answers -1 when the areas cannot be compared.
long pixels_apart(const std::string& png_a, const Geometry& area_a, const std::string& png_b,
                  const Geometry& area_b);

// The ids of the WebKit web processes the host `host` started (and that have not ended).
std::vector<pid_t> web_processes_of(pid_t host);

} // namespace lt::test
