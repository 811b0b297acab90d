#include "domain/page_state.hpp"

#include "domain/core.hpp"
#include "domain/store.hpp"

namespace lt {

const char* reason_text(Reason reason) {
  switch (reason) {
  case Reason::Working:
    return "working";
  case Reason::LastAction:
    return "lastAction";
  case Reason::Free:
    return "free";
  case Reason::Manual:
    return "manual";
  }
  return "manual";
}

Reason reason_for(Gate gate) {
  switch (gate) {
  case Gate::Open:
    return Reason::Working;
  case Gate::Trailing:
    return Reason::LastAction;
  case Gate::Free:
    return Reason::Free;
  case Gate::Closed:
  case Gate::Manual:
    return Reason::Manual;
  }
  return Reason::Manual;
}

nlohmann::ordered_json window_state_json(const WindowState& ws) {
  return {{"sessionId", ws.session_id},
          {"reason", reason_text(ws.reason)},
          {"openedAt", ws.opened_at},
          {"turnsToday", ws.turns_today},
          {"openedToday", ws.opened_today},
          {"longestTurnSec", ws.longest_turn_sec},
          {"shortestTurnSec", ws.shortest_turn_sec},
          {"keysReady", ws.keys_ready},
          {"game", ws.game},
          {"onboarding", ws.onboarding},
          {"claudeNotFound", ws.claude_not_found}};
}

void serialize_window_state(const WindowState& ws, std::string& out) {
  // Indent -1 gives the compact form; the replace handler puts a replacement character in place of
  // invalid UTF-8 in any string instead of throwing.
  out += window_state_json(ws).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool is_known_game(std::string_view id) {
  for (const GameInfo& g : GAMES)
    if (g.id == id)
      return true;
  return false;
}

// Readers copy only the fields they show: a whole snapshot would also copy every game state,
// which costs milliseconds for large ones while the sessions lock is held.
std::string current_game(const Persisted& p) {
  // An unset or unknown stored id falls back to the first entry of GAMES.
  if (p.active_game && is_known_game(*p.active_game))
    return *p.active_game;
  return std::string(GAMES[0].id);
}

std::string current_game(Core& core) {
  return current_game(*core.store.lock());
}

std::optional<WindowState> window_state_for(Core& core, const std::string& session_id) {
  // The store is read for the game before the sessions lock is taken, because store-then-sessions
  // is not an allowed order. The report's lock is also released before sessions is locked.
  std::string game = current_game(core);
  bool claude_not_found = false;
  {
    auto report = core.setup_report.lock();
    claude_not_found = report->done && !report->claude_found;
  }
  auto sessions = core.sessions.lock();
  auto it = sessions->find(session_id);
  if (it == sessions->end())
    return std::nullopt;
  const Session& s = it->second;
  WindowState ws;
  {
    auto store = core.store.lock(); // lock order: sessions, then store
    ws.turns_today = store->turns_today;
    ws.opened_today = store->opened_today;
    ws.longest_turn_sec = store->longest_turn_sec;
    ws.shortest_turn_sec = store->shortest_turn_sec;
    ws.onboarding = !store->onboarded;
  }
  ws.session_id = s.id;
  ws.reason = reason_for(s.gate);
  // A session with no opening time is shown as opened now.
  ws.opened_at = s.opened_at ? *s.opened_at : now_ms();
  ws.keys_ready = core.keys_ready->load();
  ws.game = std::move(game);
  ws.claude_not_found = claude_not_found;
  return ws;
}

void emit_window_state(const AppHandle& app, Core& core, const std::string& session_id,
                       const std::string& label) {
  std::optional<WindowState> ws = window_state_for(core, session_id);
  if (!ws)
    return;
  Window* window = app.shell().window(label);
  if (!window)
    return;
  (void)window->emit("trell://state", window_state_json(*ws));
}

void broadcast_window_state(const AppHandle& app) {
  std::shared_ptr<Core> core = app.core();
  std::vector<std::pair<std::string, std::string>> pairs;
  {
    auto by_label = core->session_by_label.lock();
    // The pairs are copied so that no lock is held while each emit takes the sessions and store
    // locks and calls into the shell.
    pairs.assign(by_label->begin(), by_label->end());
  }
  for (const auto& [label, session_id] : pairs)
    emit_window_state(app, *core, session_id, label);
}

std::function<void()> broadcast_state_task(AppHandle app) {
  return [app = std::move(app)] { broadcast_window_state(app); };
}

} // namespace lt
