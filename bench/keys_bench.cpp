// Figures for the arrow keys over a panel on X11: what following the pointer costs the listener
// thread, and how soon after the pointer enters a panel the arrow keys are taken.
//
//   bench/keys.sh            (starts its own Xvfb + openbox)
//
// One shown panel record at (400, 300) sized 300 x 300; the X11 key source runs on a thread of
// its own with the listener's hit test. Prints the thread's CPU time at idle for 10 s and while
// the pointer (driven through XTest at about 250 moves a second) sweeps over and off the panel
// for 10 s, and the time from the move into the panel until a second client finds the grab held.
#include "panels/key_listener.hpp"
#include "platform/x11_key_source.hpp"

// After the host's headers: Xlib defines Status as a macro.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pthread.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double thread_cpu_ms(pthread_t thread) {
  clockid_t clock;
  timespec ts{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0)
    return -1;
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Tries the plain Up grab from a connection of its own: refused means the source holds it.
class GrabProbe {
public:
  GrabProbe() : conn_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    Display* d = XOpenDisplay(nullptr);
    up_ = XKeysymToKeycode(d, XK_Up);
    XCloseDisplay(d);
  }
  ~GrabProbe() { xcb_disconnect(conn_); }
  // Grab and release in one write: handled back to back, so the probe never keeps the grab from
  // the source.
  bool held() {
    const std::uint16_t mask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    auto grab =
        xcb_grab_key_checked(conn_, 0, root_, mask, up_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    auto release = xcb_ungrab_key_checked(conn_, up_, root_, mask);
    xcb_generic_error_t* refused = xcb_request_check(conn_, grab);
    free(xcb_request_check(conn_, release));
    free(refused);
    return refused != nullptr;
  }

private:
  xcb_connection_t* conn_;
  xcb_window_t root_ = 0;
  xcb_keycode_t up_ = 0;
};

class Pointer {
public:
  Pointer() : display_(XOpenDisplay(nullptr)) {}
  ~Pointer() { XCloseDisplay(display_); }
  void move(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
  }

private:
  Display* display_;
};

} // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Display* check = XOpenDisplay(nullptr);
  int opcode, event, error;
  if (!check || !XQueryExtension(check, "XTEST", &opcode, &event, &error)) {
    std::printf("no display with XTEST\n");
    return 1;
  }
  XCloseDisplay(check);

  lt::PanelMap panels;
  lt::set_panel_geometry(panels, "trell-1", 400, 300, 300, 300);
  lt::set_panel_visible(panels, "trell-1", true);
  lt::set_panel_drawn(panels, "trell-1", true);
  std::shared_ptr<lt::KeySource> source = lt::make_x11_key_source();
  if (lt::Result<lt::Unit> opened = source->open(); !opened) {
    std::printf("the key source did not open: %s\n", opened.error().c_str());
    return 1;
  }
  std::atomic<int> asked{0};
  lt::KeyHooks hooks;
  hooks.wants_keys = [&](lt::PointerPosition p) {
    ++asked;
    return lt::panel_at(panels, p).has_value();
  };
  hooks.key_down = [](std::uint64_t, std::optional<lt::PointerPosition>) { return true; };
  std::thread listener([&] { source->run(hooks); });
  pthread_t thread = listener.native_handle();

  Pointer pointer;
  GrabProbe probe;
  pointer.move(50, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::printf("== arrow keys over a panel (X11 key source, one panel 300 x 300)\n");
  double start = thread_cpu_ms(thread);
  int asked_before = asked.load();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  double idle = thread_cpu_ms(thread) - start;
  std::printf("%-52s %8.2f ms CPU in 10 s (%.3f %%), %d pointer reads\n", "idle, pointer still",
              idle, idle / 100.0, asked.load() - asked_before);

  // A sweep back and forth across the panel's left edge and out again, ~250 moves a second.
  start = thread_cpu_ms(thread);
  asked_before = asked.load();
  int moves = 0;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    const double phase = (moves % 500) / 500.0 * 2 * M_PI;
    pointer.move(static_cast<int>(450 + 300 * std::sin(phase)), 400);
    ++moves;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  double moving = thread_cpu_ms(thread) - start;
  std::printf("%-52s %8.2f ms CPU in 10 s (%.3f %%), %d moves, %d pointer reads\n",
              "pointer sweeping over and off the panel", moving, moving / 100.0, moves,
              asked.load() - asked_before);

  std::vector<double> enter_ms;
  for (int i = 0; i < 50; ++i) {
    pointer.move(50, 50);
    while (probe.held())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto t0 = Clock::now();
    pointer.move(550, 450);
    while (!probe.held()) {
    }
    enter_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(enter_ms.begin(), enter_ms.end());
  std::printf("%-52s runs %3zu  min %6.2f ms  median %6.2f ms  max %6.2f ms\n",
              "entering the panel until the grab holds", enter_ms.size(), enter_ms.front(),
              enter_ms[enter_ms.size() / 2], enter_ms.back());
  std::fflush(stdout);
  std::_Exit(0); // the source's thread runs for good
}
