// The X11 window list against a real window manager: an xterm under openbox on a private display.
#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "../e2e/desktop_fixture.hpp"
#include "platform/x11_window_system.hpp"
#include "x11_tools.hpp"

namespace lt {
namespace {

using namespace std::chrono_literals;

// Answers the first listed entry whose owner_pid is `pid`. It answers nullopt both when no list
// could be had and when no entry matches, so a caller cannot tell the two apart.
std::optional<WindowListEntry> entry_of(WindowSystem& windows, pid_t pid) {
  auto list = windows.list_windows();
  if (!list)
    return std::nullopt;
  for (const WindowListEntry& entry : *list)
    if (entry.owner_pid == pid)
      return entry;
  return std::nullopt;
}

// Polls the list until `holds` is true for the window of `pid` (the window manager works
// asynchronously); answers the last entry seen.
std::optional<WindowListEntry> wait_for(WindowSystem& windows, pid_t pid,
                                        const std::function<bool(const WindowListEntry&)>& holds) {
  // Holds whatever the last poll saw, which may be nullopt or an entry that fails `holds` once
  // `eventually` gives up. The result of `eventually` is dropped, so callers check the entry
  // themselves.
  std::optional<WindowListEntry> entry;
  test::eventually([&] {
    entry = entry_of(windows, pid);
    return entry && holds(*entry);
  });
  return entry;
}

// Each test gets its own display and an xterm at 80x24+100+60. The xterm runs `sleep 120`, so it
// outlives the test; TearDown stops it.
struct XtermOnDesktop : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(display.ok()) << display.error();
    xterm = test::spawn({"xterm", "-geometry", "80x24+100+60", "-e", "sleep", "120"});
    ASSERT_GT(xterm, 0);
  }
  void TearDown() override { test::stop(xterm); }

  test::DesktopDisplay display;
  pid_t xterm = -1;
};

TEST_F(XtermOnDesktop, ListsTheTerminalWithItsPidFrameAndNumber) {
  auto windows = make_x11_window_system();
  auto entry =
      wait_for(*windows, xterm, [](const WindowListEntry& e) { return e.on_screen == true; });
  ASSERT_TRUE(entry) << "xterm " << xterm << " not in the window list";
  // The window manager frames the window after mapping it: wait for its frame extents.
  std::string id = std::to_string(*entry->number);
  std::string extents;
  // Polls up to 300 times, 20 ms apart (about 6 s), until xprop prints an '=', meaning the
  // property is set. On timeout the loop just ends, frame_of then reads the extents as zero, and
  // the title-bar check below fails.
  for (int i = 0; i < 300 && extents.find('=') == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
    extents = test::run_tool({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
  }
  // Lists again after framing, so the bounds are compared with the frame as it now stands.
  entry = entry_of(*windows, xterm);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->layer, NORMAL_WINDOW_LAYER);
  EXPECT_EQ(entry->on_screen, true);
  ASSERT_TRUE(entry->number);

  // The frame: the client's absolute corner and size widened by the frame extents.
  auto frame = test::frame_of(id);
  ASSERT_TRUE(frame);
  // A nonzero top extent makes the bounds check prove that the extents are counted, not just the
  // client size.
  EXPECT_GT(frame->top, 0) << "openbox gives the window a title bar";
  ASSERT_TRUE(entry->bounds);
  EXPECT_EQ(entry->bounds->x, frame->x);
  EXPECT_EQ(entry->bounds->y, frame->y);
  EXPECT_EQ(entry->bounds->width, frame->width);
  EXPECT_EQ(entry->bounds->height, frame->height);

  // The window number is the client window that xdotool finds for the process.
  std::string found = test::run_tool({"xdotool", "search", "--pid", std::to_string(xterm)});
  EXPECT_NE(found.find(id), std::string::npos) << found;

  // Logical points at a scale factor of 2 are half the pixels.
  auto scaled = entry_of(*make_x11_window_system(2.0), xterm);
  ASSERT_TRUE(scaled && scaled->bounds);
  EXPECT_EQ(scaled->bounds->width * 2, entry->bounds->width);
  EXPECT_EQ(scaled->bounds->x * 2, entry->bounds->x);
}

TEST_F(XtermOnDesktop, MinimisedOrOnAnotherDesktopIsNotOnScreen) {
  auto windows = make_x11_window_system();
  auto entry =
      wait_for(*windows, xterm, [](const WindowListEntry& e) { return e.on_screen == true; });
  ASSERT_TRUE(entry && entry->on_screen == true);
  std::string id = std::to_string(*entry->number);

  // Even with --sync, the listed state is polled, because the window manager updates it in its own
  // time.
  test::run_tool({"xdotool", "windowminimize", "--sync", id});
  entry = wait_for(*windows, xterm, [](const WindowListEntry& e) { return e.on_screen == false; });
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->on_screen, false) << "minimised";
  EXPECT_EQ(entry->layer, NORMAL_WINDOW_LAYER) << "still listed as an ordinary window";

  test::run_tool({"xdotool", "windowactivate", "--sync", id});
  entry = wait_for(*windows, xterm, [](const WindowListEntry& e) { return e.on_screen == true; });
  EXPECT_EQ(entry->on_screen, true) << "restored";

  // Desktop index 1 is the second desktop. The xterm leaves the shown desktop until `set_desktop
  // 1` switches the view there.
  test::run_tool({"xdotool", "set_desktop_for_window", id, "1"});
  entry = wait_for(*windows, xterm, [](const WindowListEntry& e) { return e.on_screen == false; });
  EXPECT_EQ(entry->on_screen, false) << "on desktop 2 while desktop 1 is shown";

  test::run_tool({"xdotool", "set_desktop", "1"});
  entry = wait_for(*windows, xterm, [](const WindowListEntry& e) { return e.on_screen == true; });
  EXPECT_EQ(entry->on_screen, true) << "its desktop is shown";
}

TEST_F(XtermOnDesktop, ListsFrontToBack) {
  pid_t second = test::spawn({"xterm", "-geometry", "60x20+300+200", "-e", "sleep", "120"});
  ASSERT_GT(second, 0);
  auto windows = make_x11_window_system();
  auto first_entry =
      wait_for(*windows, xterm, [](const WindowListEntry& e) { return e.on_screen == true; });
  auto second_entry =
      wait_for(*windows, second, [](const WindowListEntry& e) { return e.on_screen == true; });
  ASSERT_TRUE(first_entry && second_entry);

  // Activates `raised`, gives the window manager 200 ms to restack, then keeps only the two
  // xterms' pids in list order. A failed listing yields an empty order, which fails both
  // expectations.
  auto order_after_raising = [&](const WindowListEntry& raised) {
    test::run_tool({"xdotool", "windowactivate", "--sync", std::to_string(*raised.number)});
    std::this_thread::sleep_for(200ms);
    std::vector<pid_t> order;
    for (const WindowListEntry& e :
         windows->list_windows().value_or(std::vector<WindowListEntry>{}))
      if (e.owner_pid == xterm || e.owner_pid == second)
        order.push_back(static_cast<pid_t>(*e.owner_pid));
    return order;
  };
  // Whichever xterm was raised last must come first, so the order must flip between the two calls.
  EXPECT_EQ(order_after_raising(*first_entry), (std::vector<pid_t>{xterm, second}));
  EXPECT_EQ(order_after_raising(*second_entry), (std::vector<pid_t>{second, xterm}));
  test::stop(second);
}

// Top-level windows of this process (by _NET_WM_PID) made over a connection of their own.
class OwnWindows {
public:
  // A connection separate from the window system's, so windows destroyed here vanish while
  // list_windows is querying them.
  OwnWindows() : conn_(xcb_connect(nullptr, nullptr)) {}
  ~OwnWindows() { xcb_disconnect(conn_); }
  bool ok() const { return !xcb_connection_has_error(conn_); }

  // Interns _NET_WM_PID once and gives each window this process's pid as one 32-bit CARDINAL.
  // Windows are 300x200 and stepped 10 px apart. Nothing is sent until the single flush at the
  // end.
  void add(int count) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const char* name = "_NET_WM_PID";
    auto* atom = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    for (int i = 0; i < count; ++i) {
      xcb_window_t w = xcb_generate_id(conn_);
      xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(10 * i),
                        static_cast<int16_t>(10 * i), 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        screen->root_visual, 0, nullptr);
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                          &pid);
      xcb_map_window(conn_, w);
      windows_.push_back(w);
    }
    std::free(atom);
    xcb_flush(conn_);
  }

  // Destroys the windows one by one, a little apart.
  void destroy_all() {
    // Flushing after each destroy and sleeping 2 ms spreads 40 removals over roughly 80 ms, so
    // listings overlap the vanishing.
    for (xcb_window_t w : windows_) {
      xcb_destroy_window(conn_, w);
      xcb_flush(conn_);
      std::this_thread::sleep_for(2ms);
    }
    windows_.clear();
  }

private:
  xcb_connection_t* conn_;
  std::vector<xcb_window_t> windows_;
};

// Counts the entries owned by this process, which are the windows OwnWindows made.
std::size_t own_entries(const std::vector<WindowListEntry>& list) {
  return static_cast<std::size_t>(
      std::count_if(list.begin(), list.end(),
                    [](const WindowListEntry& e) { return e.owner_pid == ::getpid(); }));
}

TEST(X11WindowList, WindowsThatVanishWhileListedAreLeftOut) {
  test::DesktopDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  OwnWindows own;
  ASSERT_TRUE(own.ok());
  own.add(40);
  auto windows = make_x11_window_system();
  // All 40 must be listed before the race starts; otherwise a listing of zero would prove nothing.
  ASSERT_TRUE(test::eventually([&] {
    auto list = windows->list_windows();
    return list && own_entries(*list) == 40;
  })) << "the window manager did not take the windows";

  // The destroyer runs alongside the listing loop. The loop lists for up to 5 s, and every listing
  // must succeed. It stops as soon as none of the windows remain.
  std::thread destroyer([&] { own.destroy_all(); });
  int lists = 0;
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    auto list = windows->list_windows();
    ASSERT_TRUE(list) << "the connection broke while windows vanished";
    ++lists;
    if (own_entries(*list) == 0)
      break;
  }
  destroyer.join();
  // More than one listing means the first one still saw some of the windows, so at least one
  // listing ran while they were vanishing.
  EXPECT_GT(lists, 1);
  // Once the destroyer has joined, the list must settle at zero.
  EXPECT_TRUE(test::eventually([&] {
    auto list = windows->list_windows();
    return list && own_entries(*list) == 0;
  }));
}

TEST(X11WindowList, NoServerGivesNoList) {
  const char* old = std::getenv("DISPLAY");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("DISPLAY", ":65000", 1); // nothing listens there
  auto list = make_x11_window_system()->list_windows();
  // DISPLAY is restored before the check, so a failure leaves it as it was for later tests.
  if (old)
    ::setenv("DISPLAY", saved.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
  EXPECT_FALSE(list);
}

} // namespace
} // namespace lt
