#include "panels/session_panels.hpp"

#include "core/core.hpp"
#include "core/store.hpp"

namespace lt {

namespace {

struct SessionView {
  bool known = false;
  bool shown = false;
};

SessionView read_session(Core& core, const std::string& id) {
  auto sessions = core.sessions.lock();
  const auto it = sessions->find(id);
  if (it == sessions->end())
    return {};
  return SessionView{true, session_visible(it->second)};
}

// The window side of an update: building, placing, fading and closing panel windows. Until the
// panel windows exist, a session's panel has no window to act on and this does nothing.
void update_panel_window(const AppHandle&, Core&, const std::string&, const TurnDelta&, bool) {}

} // namespace

void request_panel_update(const AppHandle& app, std::string session_id, const TurnDelta& delta) {
  if (!delta.changed && !delta.removed)
    return;
  (void)app.shell().run_on_main(
      [app, id = std::move(session_id), delta] { update_session_panel(app, id, delta); });
}

void update_session_panel(const AppHandle& app, const std::string& session_id,
                          const TurnDelta& delta) {
  const std::shared_ptr<Core> core = app.core();
  if (delta.removed) {
    update_panel_window(app, *core, session_id, delta, false);
    return;
  }
  const SessionView view = read_session(*core, session_id);
  const bool shown = view.known && view.shown;
  update_panel_window(app, *core, session_id, delta, shown);
  // A hidden session's panel no longer grows or shrinks: its last size can be kept now.
  if (!shown)
    commit_pending_size(*core);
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
