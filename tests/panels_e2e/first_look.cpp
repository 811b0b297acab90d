/*
 * Watches one client window from before it maps until it shows its game. A picture of the whole
 * screen is taken first, then `start` runs on its own thread while a polling loop finds the window
 * by its WM_WINDOW_ROLE in the window manager's client list. Once the window is viewable, the loop
 * grabs the screen where it lies and compares that grab with the first picture. A look shows the
 * panel when at least a hundredth of its pixels changed, and shows the game when the field holds
 * more than two colours. X errors are ignored meanwhile, because the window can vanish between
 * requests.
 */
#include "first_look.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "desktop_tools.hpp"

namespace lt::test {

namespace {

// Deleter for the Image handle, so every grab is released on each path out of the loop; a failed
// grab is null and is skipped.
struct ImageFree {
  void operator()(XImage* image) const {
    if (image)
      XDestroyImage(image);
  }
};
using Image = std::unique_ptr<XImage, ImageFree>;

// Gives an empty string when the property is absent or the window is already gone, since errors
// are ignored while watching.
std::string role_of(Display* display, ::Window window) {
  XTextProperty text{};
  const Atom role = XInternAtom(display, "WM_WINDOW_ROLE", False);
  if (!XGetTextProperty(display, window, &text, role) || !text.value)
    return "";
  // The value is taken as nitems bytes, not up to a terminator.
  std::string out(reinterpret_cast<const char*>(text.value), text.nitems);
  XFree(text.value);
  return out;
}

// The client window with the role among the window manager's clients, or 0.
::Window client_with_role(Display* display, const std::string& wanted) {
  const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads up to 1024 items of the list; with format 32 Xlib hands each one back as an unsigned
  // long, hence the cast below.
  if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1024, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) != Success ||
      !data)
    return 0;
  ::Window found = 0;
  const auto* ids = reinterpret_cast<const unsigned long*>(data);
  // The first client in list order whose role matches wins.
  for (unsigned long i = 0; i < count && !found; ++i)
    if (role_of(display, ids[i]) == wanted)
      found = ids[i];
  XFree(data);
  return found;
}

// A window may go away between two requests: its errors are expected, not fatal.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

// The part of the window on screen, while it is viewable.
std::optional<Geometry> viewable_at(Display* display, ::Window window,
                                    const XWindowAttributes& screen) {
  XWindowAttributes attributes{};
  // IsViewable needs the window and all its ancestors mapped, so a window that is only mapped does
  // not count yet.
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  int x = 0, y = 0;
  ::Window child = 0;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
    return std::nullopt;
  // Clips to the screen: a window at x = -50 that is 400 wide on a 1280-wide screen gives left 0
  // and width 350.
  const int left = std::max(0, x), top = std::max(0, y);
  const int right = std::min(screen.width, x + attributes.width);
  const int bottom = std::min(screen.height, y + attributes.height);
  // A window wholly off screen has nothing to look at.
  if (right <= left || bottom <= top)
    return std::nullopt;
  return Geometry{left, top, right - left, bottom - top, true};
}

// Pixels of `now` (taken at `at`) that differ from the screen picture `before`.
long changed_pixels(const XImage& before, const XImage& now, const Geometry& at) {
  long changed = 0;
  for (int y = 0; y < now.height; ++y)
    for (int x = 0; x < now.width; ++x) {
      const int sx = at.x + x, sy = at.y + y;
      // Pixels outside the first picture cannot be compared and are left out of the count.
      if (sx < 0 || sy < 0 || sx >= before.width || sy >= before.height)
        continue;
      if (XGetPixel(const_cast<XImage*>(&now), x, y) !=
          XGetPixel(const_cast<XImage*>(&before), sx, sy))
        ++changed;
    }
  return changed;
}

// Distinct pixel values in `area`, given in screen coordinates, of an image grabbed at `at`: with
// area.x 110 and at.x 100 the scan starts at image column 10.
std::size_t colours_in(const XImage& image, const Geometry& area, const Geometry& at) {
  std::set<unsigned long> colours;
  for (int y = area.y - at.y; y < area.y - at.y + area.height; ++y)
    for (int x = area.x - at.x; x < area.x - at.x + area.width; ++x)
      if (x >= 0 && y >= 0 && x < image.width && y < image.height)
        colours.insert(XGetPixel(const_cast<XImage*>(&image), x, y));
  return colours.size();
}

} // namespace

FirstLook watch_first_look(const std::string& role, const std::function<void()>& start,
                           std::chrono::milliseconds limit) {
  FirstLook look;
  Display* display = XOpenDisplay(nullptr);
  // Without a display the default FirstLook comes back, and `start` never runs.
  if (!display)
    return look;
  const auto old_handler = XSetErrorHandler(ignore_error);
  const ::Window root = DefaultRootWindow(display);
  XWindowAttributes screen{};
  XGetWindowAttributes(display, root, &screen);
  // If this grab fails, the loop below never runs, but `start` still runs and is joined.
  const Image before(XGetImage(display, root, 0, 0, static_cast<unsigned>(screen.width),
                               static_cast<unsigned>(screen.height), AllPlanes, ZPixmap));
  const auto started = std::chrono::steady_clock::now();
  // `start` runs on its own thread so the polling is already going when the window maps.
  std::thread starter(start);
  ::Window window = 0;
  while (before && std::chrono::steady_clock::now() - started < limit) {
    // Looked up until found, then kept for the rest of the watch.
    if (!window)
      window = client_with_role(display, role);
    const auto at = window ? viewable_at(display, window, screen) : std::nullopt;
    if (!at) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const Image now(XGetImage(display, root, at->x, at->y, static_cast<unsigned>(at->width),
                              static_cast<unsigned>(at->height), AllPlanes, ZPixmap));
    const auto when = std::chrono::steady_clock::now() - started;
    // A failed grab is neither counted nor timed, and the next pass retries at once.
    if (!now)
      continue;
    if (look.looks++ == 0)
      look.mapped_after = when;
    // A panel counts as shown once a hundredth of its pixels changed.
    const long area = static_cast<long>(at->width) * at->height;
    // For a 300 by 400 panel, 1200 changed pixels are needed; below that, the look counts in
    // `looks` but shows nothing of the panel.
    if (changed_pixels(*before, *now, *at) * 100 < area)
      continue;
    // An empty page leaves the field one colour, the shell without its game two (the field and its
    // rounded edge); the game's board has cells on it, also while the panel fades in.
    const bool drawn = colours_in(*now, field_of(*at), *at) > 2;
    if (!look.appeared) {
      look.appeared = true;
      look.visible_after = when;
      look.drawn_when_visible = drawn;
    }
    // A shown but undrawn look is the case the test forbids, so it is counted and the watch goes
    // on.
    if (!drawn) {
      ++look.undrawn_looks;
      continue;
    }
    look.drawn_after = when;
    break;
  }
  // Joined before the display closes, so the watch waits for `start` to return even after the game
  // showed.
  starter.join();
  XCloseDisplay(display);
  XSetErrorHandler(old_handler);
  return look;
}

} // namespace lt::test
