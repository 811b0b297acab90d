#include "app/hook_handler.hpp"

#include <nlohmann/json.hpp>

#include "app/host_end.hpp"
#include "domain/core.hpp"
#include "domain/page_state.hpp"
#include "domain/sessions.hpp"
#include "domain/always_marker.hpp"
#include "domain/store.hpp"
#include "link/hook_server.hpp"
#include "panels/session_panels.hpp"

namespace lt {

namespace {

using json = nlohmann::json;

// Compact JSON; invalid UTF-8 in a stored or reported text is replaced rather than refused, so
// an answer can always be written.
std::string compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

TurnDelta run_transition(SessionMap& sessions, HookRoute route, const std::string& id,
                         std::int32_t pid) {
  switch (route) {
  case HookRoute::Arm:
    return hook_arm(sessions, id, pid);
  case HookRoute::Disarm:
    return hook_disarm(sessions, id, pid);
  case HookRoute::Free:
    return hook_free(sessions, id, pid);
  case HookRoute::TurnStart:
    return hook_turn_start(sessions, id, pid);
  case HookRoute::TurnResume:
    return hook_turn_resume(sessions, id, pid);
  case HookRoute::TurnInterrupt:
    return hook_turn_interrupt(sessions, id, pid);
  case HookRoute::TurnStop:
    return hook_turn_stop(sessions, id, pid);
  case HookRoute::SessionEnd:
    return end_session(sessions, id);
  default:
    return TurnDelta{};
  }
}

// While always mode is on, a turn start arms a session that was neither armed nor disarmed.
void arm_for_always_mode(Core& core, const std::string& id, std::int32_t pid) {
  if (!core.store.lock()->always)
    return;
  auto sessions = core.sessions.lock();
  Session& s = session_entry(*sessions, id, pid);
  if (!s.armed && !s.disarmed) {
    s.armed = true;
    s.dismissed = false;
  }
}

// Transition, statistics and panel update of one session route; each step under its own lock.
void change_session(const AppHandle& app, Core& core, HookRoute route, const std::string& id,
                    std::int32_t pid) {
  TurnDelta delta;
  {
    auto sessions = core.sessions.lock();
    delta = run_transition(*sessions, route, id, pid);
  }
  apply_turn_delta(core, delta);
  request_panel_update(app, id, delta);
}

// After "/disarm": with no session armed and always mode off the host has nothing left to do.
// Answers whether the host is quitting.
bool quit_when_idle(const AppHandle& app, Core& core) {
  {
    auto sessions = core.sessions.lock();
    for (const auto& [id, s] : *sessions) {
      if (s.armed)
        return false;
    }
  }
  if (core.store.lock()->always)
    return false;
  quit_host(app);
  return true;
}

// The "summary" text a game stored; empty when there is none.
std::string summary_of(const Persisted& p, const std::string& id) {
  const auto it = p.games.find(id);
  if (it == p.games.end() || !it->second.is_object())
    return {};
  const auto summary = it->second.find("summary");
  if (summary == it->second.end() || !summary->is_string())
    return {};
  return summary->get<std::string>();
}

std::string switch_answer(Core& core, const std::string& game) {
  json answer = json::object();
  answer["game"] = game;
  answer["gameName"] = game_name(game);
  answer["summary"] = game_summary(core, game);
  return compact(answer);
}

} // namespace

std::string game_name(std::string_view id) {
  for (const auto& g : GAMES) {
    if (g.id == id)
      return std::string(g.name);
  }
  return std::string(id);
}

std::string game_summary(Core& core, const std::string& id) {
  return summary_of(*core.store.lock(), id);
}

std::string status_json(Core& core, const std::string& session_id) {
  // What the answer needs from the store, read under one short hold of its lock: a copy of the
  // whole record (every game's state) would keep the lock, and a change waiting for it, longer.
  std::string game, summary;
  bool always = false;
  {
    auto store = core.store.lock();
    game = current_game(*store);
    summary = summary_of(*store, game);
    always = store->always;
  }

  // nlohmann's object keeps its keys sorted, which is the order the answer is written in.
  json answer = json::object();
  answer["always"] = always;
  answer["game"] = game;
  answer["gameName"] = game_name(game);
  answer["summary"] = summary;
  {
    auto report = core.setup_report.lock();
    auto sessions = core.sessions.lock();
    std::string setup;
    for (std::size_t i = 0; i < report->messages.size(); ++i) {
      if (i > 0)
        setup += " \xc2\xb7 ";
      setup += report->messages[i];
    }
    answer["claudeMissing"] = !report->claude_found;
    answer["setup"] = setup;
    const auto it = sessions->find(session_id);
    if (it == sessions->end()) {
      answer["armed"] = false;
      answer["gate"] = nullptr;
      answer["visible"] = false;
    } else {
      answer["armed"] = it->second.armed;
      answer["gate"] = gate_name(it->second.gate);
      answer["visible"] = session_visible(it->second);
    }
  }
  return compact(answer);
}

std::string games_list(Core& core) {
  std::string current;
  std::vector<std::string> summaries;
  {
    auto store = core.store.lock();
    current = current_game(*store);
    for (const auto& g : GAMES)
      summaries.push_back(summary_of(*store, std::string(g.id)));
  }
  std::string out;
  for (std::size_t i = 0; i < std::size(GAMES); ++i) {
    const auto& g = GAMES[i];
    const std::string id(g.id);
    std::string& summary = summaries[i];
    if (summary.empty())
      summary = "noch keine Partie";
    out += id == current ? "\xe2\x96\xb8" : "\xc2\xb7";
    out += '\t';
    out += id;
    out += '\t';
    out += g.name;
    out += '\t';
    out += summary;
    out += '\n';
  }
  return out;
}

std::optional<std::string> handle_hook(const AppHandle& app, HookRoute route,
                                       const Report& report) {
  const std::shared_ptr<Core> core_ref = app.core();
  Core& core = *core_ref;
  const std::string id = report.session;

  if (is_session_route(route)) {
    if (id.empty())
      return std::nullopt;
    if (route == HookRoute::TurnStart)
      arm_for_always_mode(core, id, report.pid);
    change_session(app, core, route, id, report.pid);
    if (route == HookRoute::Arm)
      return status_json(core, id);
    // The one "/disarm" that ends the host says so, so that `trell off` can tell the user.
    if (route == HookRoute::Disarm && quit_when_idle(app, core))
      return std::string(R"({"quitting":true})");
    return std::nullopt;
  }

  switch (route) {
  case HookRoute::Switch: {
    if (!report.game || !is_known_game(*report.game))
      return status_json(core, id);
    const std::string game = *report.game;
    change_store(core, [&](Persisted& p) { p.active_game = game; });
    std::string answer = switch_answer(core, game);
    (void)app.shell().run_on_main(broadcast_state_task(app));
    return answer;
  }
  case HookRoute::Games:
    return games_list(core);
  case HookRoute::Always: {
    const bool on = report.on.value_or(true);
    change_store(core, [&](Persisted& p) { p.always = on; });
    write_always_marker(core);
    if (on && !id.empty())
      change_session(app, core, HookRoute::Arm, id, report.pid);
    return compact(json{{"always", on}});
  }
  case HookRoute::Status:
  default:
    return status_json(core, id);
  }
}

std::function<std::optional<std::string>(HookRoute, const Report&)>
make_hook_handler(const AppHandle& app) {
  return [app](HookRoute route, const Report& report) { return handle_hook(app, route, report); };
}

} // namespace lt
