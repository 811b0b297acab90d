#include "panels/session_panels.hpp"

#include "domain/core.hpp"
#include "domain/page_state.hpp"
#include "domain/panel_records.hpp"
#include "domain/store.hpp"
#include "panels/panel_handle.hpp"
#include "panels/panel_window.hpp"
#include "panels/terminal_locator.hpp"

namespace lt {

std::string label_for_session(Core& core, const std::string& session_id) {
  // The one place that holds two label locks: always label_by_session, then session_by_label.
  auto labels = core.label_by_session.lock();
  if (auto it = labels->find(session_id); it != labels->end())
    return it->second;
  const std::size_t n = core.next_label.fetch_add(1);
  std::string label = "trell-" + std::to_string(n);
  labels->emplace(session_id, label);
  core.session_by_label.lock()->emplace(label, session_id);
  return label;
}

void request_panel_update(const AppHandle& app, std::string session_id, const TurnDelta& delta) {
  if (!delta.changed && !delta.removed)
    return;
  const std::shared_ptr<Core> core = app.core();
  // An update of this session still waiting takes this change along.
  if (!core->panel_updates.add(session_id, delta))
    return;
  const bool queued = app.shell().run_on_main([app, id = session_id] {
    for (const TurnDelta& step : app.core()->panel_updates.take(id))
      update_session_panel(app, id, step);
  });
  if (!queued)
    (void)core->panel_updates.take(session_id); // the main loop has ended: nothing runs it
}

void update_session_panel(const AppHandle& app, const std::string& session_id,
                          const TurnDelta& delta) {
  const std::shared_ptr<Core> core = app.core();
  if (delta.removed) {
    close_session_panel(app, *core, session_id);
    return;
  }
  bool shown = false;
  {
    auto sessions = core->sessions.lock();
    if (auto it = sessions->find(session_id); it != sessions->end())
      shown = session_visible(it->second);
  }
  // Every update labels the session, also a hidden one or one that is gone.
  const std::string label = label_for_session(*core, session_id);

  if (!shown) {
    if (app.shell().window(label) && set_panel_visible(*core->panels, label, false))
      fade_panel(app, label, false);
    // A hidden session's panel no longer grows or shrinks: its last size can be kept now.
    commit_pending_size(*core);
    return;
  }

  if (app.shell().window(label)) {
    if (delta.opened)
      place_at_terminal(app, *core, session_id, label);
  } else {
    if (!create_panel(app, *core, label))
      return;
    place_at_terminal(app, *core, session_id, label);
  }

  emit_window_state(app, *core, session_id, label);
  if (set_panel_visible(*core->panels, label, true))
    fade_panel(app, label, true);
  if (auto handle = app.panels().get(label))
    handle->panel_order_front_regardless();
}

TurnDelta end_session(SessionMap& sessions, const std::string& session_id) {
  if (sessions.erase(session_id) == 0)
    return TurnDelta{};
  TurnDelta delta;
  delta.removed = true;
  delta.changed = true;
  return delta;
}

} // namespace lt
