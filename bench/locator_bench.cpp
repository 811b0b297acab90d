// Figures for the terminal locator: what one placement costs the main thread.
//
//   bench/locator.sh            (starts its own Xvfb + openbox)
//
// Prints the cost of reading the process table with /bin/ps, of one X11 window list with few and
// with many windows, and of a whole placement (process table, walk, window list, move) over the
// in-memory shell, each as min / median / max of several runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "panels/terminal_locator.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/x11_window_system.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void report(const char* what, int runs, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-46s runs %3d  min %8.2f ms  median %8.2f ms  max %8.2f ms\n", what, runs,
              ms.front(), ms[ms.size() / 2], ms.back());
}

// Top-level windows owned (by _NET_WM_PID) by this process, as a terminal's windows would be.
class OwnWindows {
public:
  OwnWindows() : conn_(xcb_connect(nullptr, nullptr)) {}
  ~OwnWindows() { xcb_disconnect(conn_); }
  bool ok() const { return !xcb_connection_has_error(conn_); }

  void add(int count) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    auto atom = [&](const char* name) {
      auto* reply = xcb_intern_atom_reply(
          conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name),
          nullptr);
      xcb_atom_t a = reply->atom;
      free(reply);
      return a;
    };
    xcb_atom_t pid_atom = atom("_NET_WM_PID");
    std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    for (int i = 0; i < count; ++i) {
      xcb_window_t w = xcb_generate_id(conn_);
      xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen->root,
                        static_cast<int16_t>(20 + 10 * i), static_cast<int16_t>(20 + 5 * i), 640,
                        400, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, pid_atom, XCB_ATOM_CARDINAL, 32, 1,
                          &pid);
      xcb_map_window(conn_, w);
    }
    xcb_flush(conn_);
  }

private:
  xcb_connection_t* conn_;
};

std::size_t own_window_count(lt::WindowSystem& windows) {
  auto list = windows.list_windows();
  if (!list)
    return 0;
  return static_cast<std::size_t>(
      std::count_if(list->begin(), list->end(), [](auto& e) { return e.owner_pid == ::getpid(); }));
}

bool wait_for_windows(lt::WindowSystem& windows, std::size_t count) {
  for (int i = 0; i < 200; ++i) {
    if (own_window_count(windows) >= count)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

} // namespace

int main() {
  report("process table (/bin/ps, parse)", 30, [] { (void)lt::read_process_table(); });
  std::printf("    processes listed: %zu\n", lt::read_process_table().size());

  auto windows = lt::make_x11_window_system();
  OwnWindows own;
  if (!own.ok() || !windows->list_windows()) {
    std::printf("no X display: window list figures skipped\n");
    return 0;
  }
  own.add(1);
  if (!wait_for_windows(*windows, 1)) {
    std::printf("the window manager did not list the window\n");
    return 1;
  }
  report("X11 window list, 1 client", 100, [&] { (void)windows->list_windows(); });
  own.add(49);
  if (!wait_for_windows(*windows, 50)) {
    std::printf("the window manager did not list 50 windows\n");
    return 1;
  }
  report("X11 window list, 50 clients", 100, [&] { (void)windows->list_windows(); });

  // A whole placement: this process is the "terminal" (it owns the 50 windows) and a child of it
  // is the session's process.
  pid_t child = -1;
  char sleep_arg0[] = "sleep", sleep_arg1[] = "60";
  char* argv[] = {sleep_arg0, sleep_arg1, nullptr};
  if (posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ) != 0) {
    std::printf("cannot start the stand-in session process\n");
    return 1;
  }
  lt::FakeShell shell;
  lt::AppHandle app(shell);
  app.manage(
      std::make_shared<lt::Core>("/nonexistent/state.json", lt::Persisted{}, "/nonexistent"));
  lt::Session session;
  session.id = "s1";
  session.pid = child;
  app.core()->sessions.lock()->emplace("s1", session);
  lt::WindowSettings settings;
  settings.label = "trell-1";
  (void)shell.create_window(settings);
  lt::LocatorTools tools;
  tools.windows = windows;
  std::fflush(stdout);
  int saved_err = ::dup(2);
  FILE* quiet = std::fopen("/dev/null", "w");
  ::dup2(fileno(quiet), 2); // the placement line of every run
  report("place_at_terminal (ps + walk + list + move)", 30,
         [&] { lt::place_at_terminal(app, *app.core(), "s1", "trell-1", tools); });
  ::dup2(saved_err, 2);
  std::fclose(quiet);
  auto anchors = app.core()->anchors.lock();
  std::printf("    anchored: %s\n", anchors->count("trell-1") ? "yes" : "no");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return 0;
}
