#include "panels/session_watcher.hpp"

#include <signal.h>

#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "domain/core.hpp"
#include "domain/store.hpp"
#include "panels/panel_handle.hpp"
#include "domain/panel_records.hpp"
#include "panels/panel_window.hpp"
#include "panels/session_panels.hpp"
#include "panels/terminal_locator.hpp"

namespace lt {
namespace {

// The window numbers the desktop shows now, panels and terminals alike. No list: an empty set,
// so every terminal counts as off screen until a later pass gets a list again.
std::set<std::int32_t> on_screen_numbers(WindowSystem& windows) {
  std::set<std::int32_t> numbers;
  std::optional<std::vector<WindowListEntry>> list = windows.list_windows();
  if (!list)
    return numbers;
  for (const WindowListEntry& entry : *list)
    if (entry.number && entry.on_screen.value_or(false))
      numbers.insert(static_cast<std::int32_t>(static_cast<std::uint32_t>(*entry.number)));
  return numbers;
}

} // namespace

SessionWatcher::SessionWatcher(const AppHandle& app, WatcherTools tools)
    : app_(app), core_(app.core()), tools_(std::move(tools)), last_reap_check_(tools_.now()) {}

void SessionWatcher::run() {
  for (;;) {
    if (tools_.sleep)
      tools_.sleep(WATCH_INTERVAL);
    else
      std::this_thread::sleep_for(WATCH_INTERVAL);
    pass();
  }
}

void SessionWatcher::pass() {
  save_settled_size();
  follow_terminals();
  reap_gone_sessions();
}

void SessionWatcher::save_settled_size() {
  bool settled = false;
  {
    auto pending = core_->pending_size.lock();
    settled = pending->has_value() && tools_.now() - (*pending)->at >= PENDING_SIZE_SETTLE;
  }
  if (settled)
    commit_pending_size(*core_);
}

void SessionWatcher::follow_terminals() {
  std::vector<std::string> shown;
  {
    auto sessions = core_->sessions.lock();
    for (const auto& [id, session] : *sessions)
      if (session_visible(session))
        shown.push_back(id);
  }
  if (shown.empty())
    return;
  const std::set<std::int32_t> on_screen =
      on_screen_numbers(tools_.windows ? *tools_.windows : *window_system());
  for (const std::string& id : shown)
    follow_terminal(id, on_screen);
}

void SessionWatcher::follow_terminal(const std::string& session_id,
                                     const std::set<std::int32_t>& on_screen) {
  std::string label;
  {
    auto labels = core_->label_by_session.lock();
    auto it = labels->find(session_id);
    if (it == labels->end())
      return;
    label = it->second;
  }
  std::optional<std::int32_t> terminal;
  {
    auto anchors = core_->anchors.lock();
    if (auto it = anchors->find(label); it != anchors->end())
      terminal = it->second.window;
  }
  // Not placed yet: nothing to follow.
  if (!terminal)
    return;

  const bool on = on_screen.count(*terminal) > 0;
  bool changed = false;
  {
    // The session may have been hidden or ended since this pass listed it (a hook or `!trell off`
    // meanwhile): its own panel update hides the panel then, and this stale look must not show
    // it again. Sessions stay locked while the flag changes, so no update falls in between.
    auto sessions = core_->sessions.lock();
    auto it = sessions->find(session_id);
    if (it == sessions->end() || !session_visible(it->second))
      return;
    changed = set_panel_visible(*core_->panels, label, on);
  }
  if (changed)
    (void)app_.shell().run_on_main([app = app_, label, on] { fade_panel_job(app, label, on); });
  if (!on)
    return;

  // The reply channel: the job holds the sending end. A job dropped unrun releases it, which
  // ends the wait at once; an answer after the deadline finds no one waiting and is discarded.
  auto reply = std::make_shared<std::promise<std::optional<std::int32_t>>>();
  std::future<std::optional<std::int32_t>> answer = reply->get_future();
  const bool queued = app_.shell().run_on_main(
      [app = app_, label, reply] { reply->set_value(query_window_number_job(app, label)); });
  if (!queued)
    return;
  const auto deadline = std::chrono::steady_clock::now() + tools_.window_number_wait;
  if (answer.wait_until(deadline) != std::future_status::ready)
    return;
  std::optional<std::int32_t> panel;
  try {
    panel = answer.get();
  } catch (const std::future_error&) {
    return; // the job was dropped unrun
  }
  if (panel && on_screen.count(*panel) == 0)
    (void)app_.shell().run_on_main(
        [app = app_, session_id] { bring_panel_to_space_job(app, session_id); });
}

void SessionWatcher::reap_gone_sessions() {
  const WatchClock::time_point now = tools_.now();
  if (std::chrono::duration_cast<std::chrono::seconds>(now - last_reap_check_) <=
      REAP_WHOLE_SECONDS)
    return;
  last_reap_check_ = now;
  std::vector<std::string> gone;
  {
    auto sessions = core_->sessions.lock();
    for (const auto& [id, session] : *sessions)
      // Any failure counts, also a process that lives but may not be signalled.
      if (session.pid > 0 && ::kill(session.pid, 0) != 0)
        gone.push_back(id);
  }
  for (const std::string& id : gone) {
    TurnDelta delta;
    {
      auto sessions = core_->sessions.lock();
      delta = end_session(*sessions, id);
    }
    request_panel_update(app_, id, delta);
  }
}

void watch_sessions(const AppHandle& app) {
  SessionWatcher(app).run();
}

void fade_panel_job(const AppHandle& app, const std::string& label, bool show) {
  fade_panel(app, label, show);
}

std::optional<std::int32_t> query_window_number_job(const AppHandle& app,
                                                    const std::string& label) {
  std::shared_ptr<PanelHandle> handle = app.panels().get(label);
  if (!handle)
    return std::nullopt;
  const std::int64_t number = handle->panel_native().window_number();
  if (number <= 0)
    return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

void bring_panel_to_space_job(const AppHandle& app, const std::string& session_id) {
  const std::shared_ptr<Core> core = app.core();
  const std::string label = label_for_session(*core, session_id);
  if (std::shared_ptr<PanelHandle> handle = app.panels().get(label)) {
    handle->panel_set_collection_behavior(COLLECTION_MOVE_TO_CURRENT_DESKTOP);
    handle->panel_order_front_regardless();
    handle->panel_set_collection_behavior(PANEL_COLLECTION_BEHAVIOR);
  }
  place_at_terminal(app, *core, session_id, label);
}

} // namespace lt
