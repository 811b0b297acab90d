// Figures for the session watcher: the CPU time its thread uses while it runs, with no shown
// session and with three, each for a stretch of wall-clock time (60 s unless given).
//
//   bench/watcher.sh [seconds]   (starts its own Xvfb + openbox)
//
// The three shown sessions are anchored on three real top-level windows that the window manager
// lists, and their panels answer the window-number query from a main thread, so every pass reads
// the X11 window list once and makes three exchanges with the main thread, as in the host.
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "domain/panel_records.hpp"
#include "panels/panel_handle.hpp"
#include "panels/panel_window.hpp"
#include "panels/session_panels.hpp"
#include "panels/session_watcher.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/x11_window_system.hpp"

namespace {

// Top-level windows of this process, standing in for the sessions' terminals.
std::vector<std::int32_t> make_terminals(int count) {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr); // kept open: the windows live with it
  if (xcb_connection_has_error(conn))
    return {};
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  std::vector<std::int32_t> ids;
  for (int i = 0; i < count; ++i) {
    xcb_window_t w = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(40 * i), 20,
                      640, 400, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn, w);
    ids.push_back(static_cast<std::int32_t>(w));
  }
  xcb_flush(conn);
  return ids;
}

bool listed_on_screen(lt::WindowSystem& windows, const std::vector<std::int32_t>& ids) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    auto list = windows.list_windows();
    std::size_t shown = 0;
    for (const auto& e : list ? *list : std::vector<lt::WindowListEntry>{})
      for (std::int32_t id : ids)
        if (e.number == id && e.on_screen.value_or(false))
          ++shown;
    if (shown == ids.size())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// The X11 window list, counting how often the watcher read it.
class CountedWindows final : public lt::WindowSystem {
public:
  explicit CountedWindows(std::shared_ptr<lt::WindowSystem> inner) : inner_(std::move(inner)) {}
  std::optional<std::vector<lt::WindowListEntry>> list_windows() override {
    ++reads;
    return inner_->list_windows();
  }
  std::atomic<int> reads{0};

private:
  std::shared_ptr<lt::WindowSystem> inner_;
};

double thread_cpu_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs a watcher on a thread of its own for `seconds` and prints the CPU its thread used.
void measure(const char* what, lt::AppHandle& app, std::shared_ptr<lt::WindowSystem> x11,
             int seconds) {
  auto windows = std::make_shared<CountedWindows>(std::move(x11));
  lt::WatcherTools tools;
  tools.windows = windows;
  std::thread thread([app, tools] { lt::SessionWatcher(app, tools).run(); });
  clockid_t clock;
  pthread_getcpuclockid(thread.native_handle(), &clock);
  thread.detach(); // the watcher never ends; the process does
  const double cpu_start = thread_cpu_ms(clock);
  const auto wall_start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = thread_cpu_ms(clock) - cpu_start;
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start)
          .count();
  std::printf("%-34s %3d s  thread CPU %8.2f ms  = %6.3f %% of one core  (window lists read: %d)\n",
              what, seconds, cpu, 100.0 * cpu / wall, windows->reads.load());
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  auto windows = lt::make_x11_window_system();
  const std::vector<std::int32_t> terminals = make_terminals(3);
  if (terminals.empty() || !listed_on_screen(*windows, terminals)) {
    std::printf("no X display with a window manager: watcher figures skipped\n");
    return 1;
  }

  // Two hosts in one process: each watcher keeps running once started.
  lt::FakeShell idle_shell;
  lt::AppHandle idle(idle_shell);
  idle.manage(
      std::make_shared<lt::Core>("/nonexistent/state.json", lt::Persisted{}, "/nonexistent"));
  std::thread([&idle_shell] { idle_shell.run({}); }).detach();
  measure("watcher, no shown session", idle, windows, seconds);

  lt::FakeShell shell;
  lt::AppHandle app(shell);
  app.manage(
      std::make_shared<lt::Core>("/nonexistent/state.json", lt::Persisted{}, "/nonexistent"));
  lt::Core& core = *app.core();
  for (std::size_t i = 0; i < terminals.size(); ++i) {
    const std::string id = "s" + std::to_string(i + 1);
    lt::Session s;
    s.id = id;
    s.armed = true;
    s.gate = lt::Gate::Open;
    s.pid = static_cast<std::int32_t>(::getpid());
    (*core.sessions.lock())[id] = s;
    const std::string label = lt::label_for_session(core, id);
    if (!lt::create_panel(app, core, label))
      return 1;
    // The panel answers with a window the list shows, so no panel is brought over.
    shell.panel_state(label)->window_number = terminals[i];
    lt::set_panel_visible(*core.panels, label, true);
    (*core.anchors.lock())[label].window = terminals[i];
  }
  std::thread([&shell] { shell.run({}); }).detach();
  measure("watcher, 3 shown sessions", app, windows, seconds);
  std::fflush(stdout);
  std::_Exit(0);
}
