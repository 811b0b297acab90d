#pragma once
// The session watcher: a thread of its own that wakes every half second and
//   1. saves a pending panel size once the last size change has settled for 400 ms;
//   2. fades each shown session's panel in or out with its terminal window's presence on screen,
//      and brings a panel whose terminal is on screen but which is not (left behind on another
//      desktop) to the current desktop, to the front and onto the terminal again;
//   3. at most every 3 seconds removes the sessions whose process is gone.
// It never touches a window: the fade, the window-number query and the bring-to-desktop work run
// as main-thread jobs. It prints nothing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "domain/app_handle.hpp"
#include "platform/window_system.hpp"

namespace lt {

using WatchClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds WATCH_INTERVAL{500};
inline constexpr std::chrono::milliseconds PENDING_SIZE_SETTLE{400};
inline constexpr std::chrono::milliseconds WINDOW_NUMBER_WAIT{200};
// The reap check runs at the first wake whose distance from the last check, in whole seconds,
// is more than this.
inline constexpr std::chrono::seconds REAP_WHOLE_SECONDS{2};

// Collection behaviours of the bring-to-desktop job (platform/native_panel.hpp).
inline constexpr std::uint64_t COLLECTION_MOVE_TO_CURRENT_DESKTOP = 0x102;

// What the watcher reads time and the desktop through; tests put controllable ones here.
struct WatcherTools {
  std::function<WatchClock::time_point()> now = [] { return WatchClock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep; // empty: the thread sleeps
  std::shared_ptr<WindowSystem> windows;                // null: window_system()
  std::chrono::milliseconds window_number_wait = WINDOW_NUMBER_WAIT;
};

class SessionWatcher {
public:
  // Takes Core from the application (a failed internal check before it is registered). The reap
  // timer starts now.
  explicit SessionWatcher(const AppHandle& app, WatcherTools tools = {});

  // One pass without the sleep before it: pending size, shown sessions, reap check.
  void pass();
  // Sleeps and passes, forever.
  [[noreturn]] void run();

private:
  void save_settled_size();
  void follow_terminals();
  void follow_terminal(const std::string& session_id, const std::set<std::int32_t>& on_screen);
  void reap_gone_sessions();

  AppHandle app_;
  std::shared_ptr<Core> core_;
  WatcherTools tools_;
  WatchClock::time_point last_reap_check_;
};

// The body of the watcher thread: never returns.
[[noreturn]] void watch_sessions(const AppHandle& app);

// The main-thread jobs of the watcher.
// Fades the panel of `label`.
void fade_panel_job(const AppHandle& app, const std::string& label, bool show);
// The panel's window number (its low 32 bits) when the registry holds a panel for `label` whose
// number is greater than 0.
std::optional<std::int32_t> query_window_number_job(const AppHandle& app, const std::string& label);
// Moves the session's panel to the current desktop, orders it front, and places it again.
void bring_panel_to_space_job(const AppHandle& app, const std::string& session_id);

} // namespace lt
