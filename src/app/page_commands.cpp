// The nine page commands. Each runs on the main thread, holds one Core lock at a time and sends
// events with no lock held.
#include "app/page_commands.hpp"

#include <vector>

#include "app/title_bar_drag.hpp"
#include "domain/core.hpp"
#include "domain/page_state.hpp"
#include "domain/always_marker.hpp"
#include "domain/store.hpp"
#include "panels/session_panels.hpp"

namespace lt {
namespace {

using json = nlohmann::json;

// Reads the argument `name` of the type `check` accepts, or says why not.
template <class Check>
Result<json> argument(const json& args, const char* command, const char* name, Check check,
                      const std::string& type) {
  // Any args that are not an object fail with the same "missing required key" text as a missing
  // key. A present value is then tested with the caller's predicate. For example, {"dx": "3"}
  // passes the key test but fails is_number, giving "invalid type, expected a number".
  if (!args.is_object() || !args.contains(name))
    return Error{std::string("invalid args `") + name + "` for command `" + command +
                 "`: command " + command + " missing required key " + name};
  const json& value = args.at(name);
  if (!check(value))
    return Error{std::string("invalid args `") + name + "` for command `" + command +
                 "`: invalid type, expected " + type};
  return value;
}

// The caller's window label is resolved to a session id through session_by_label. The answer is
// null when the label has no session or window_state_for finds no state for it.
CommandAnswer window_state(Core& core, const std::string& caller) {
  std::optional<std::string> id = session_for_label(core, caller);
  if (!id)
    return json(nullptr);
  std::optional<WindowState> ws = window_state_for(core, *id);
  return ws ? json(window_state_json(*ws)) : json(nullptr);
}

CommandAnswer dismiss(const AppHandle& app, Core& core, const std::string& caller) {
  std::optional<std::string> id = session_for_label(core, caller);
  if (!id)
    return json(nullptr);
  // The delta is computed under the sessions lock alone. The lock is released at the closing
  // brace, before the panel update is requested, so only one Core lock is held at a time.
  TurnDelta delta;
  {
    auto sessions = core.sessions.lock();
    delta = dismiss_session(*sessions, *id);
  }
  request_panel_update(app, *id, delta);
  return json(nullptr);
}

CommandAnswer drag_by(const AppHandle& app, Window& caller, double dx, double dy) {
  drag_window(app.shell(), caller, dx, dy);
  return json(nullptr);
}

// Passing always=false leaves p.always as it was; it never switches always mode off. The marker
// file is rewritten only when always mode was switched on here.
CommandAnswer onboarding_done(const AppHandle& app, Core& core, bool always) {
  change_store(core, [always](Persisted& p) {
    p.onboarded = true;
    if (always)
      p.always = true;
  });
  if (always)
    write_always_marker(core);
  (void)app.shell().run_on_main(broadcast_state_task(app));
  return json(nullptr);
}

// The answer is null when the current game has no stored state. Otherwise it is {"id", "state"}
// built from the snapshot copy, whose state is moved out rather than copied again.
CommandAnswer game_load(Core& core) {
  Persisted p = store_snapshot(core);
  std::string id = current_game(core);
  auto it = p.games.find(id);
  if (it == p.games.end())
    return json(nullptr);
  return json(game_event_json(GameEvent{id, std::move(it->second)}));
}

// Every stored game's state is moved out of the snapshot copy into one object keyed by game id.
// With no game stored, the answer is an empty object, not null.
CommandAnswer game_load_all(Core& core) {
  Persisted p = store_snapshot(core);
  json all = json::object();
  for (auto& [id, state] : p.games)
    all[id] = std::move(state);
  return all;
}

// An unknown id is answered null and changes nothing. A known id becomes the active game, and the
// state broadcast is queued for the main thread without waiting for it.
CommandAnswer game_switch(const AppHandle& app, Core& core, const std::string& id) {
  if (!is_known_game(id))
    return json(nullptr);
  change_store(core, [&id](Persisted& p) { p.active_game = id; });
  (void)app.shell().run_on_main(broadcast_state_task(app));
  return json(nullptr);
}

// The state is stored first, whether or not the caller is bound to a session. The trailing gate is
// closed only when the caller's label maps to a session.
CommandAnswer game_apply(const AppHandle& app, Core& core, const std::string& caller,
                         const std::string& id, const json& state) {
  store_game_state(app, core, caller, id, state);
  std::optional<std::string> session = session_for_label(core, caller);
  if (!session)
    return json(nullptr);
  TurnDelta delta;
  {
    auto sessions = core.sessions.lock();
    delta = close_trailing_gate(*sessions, *session);
  }
  request_panel_update(app, *session, delta);
  return json(nullptr);
}

} // namespace

// ordered_json keeps "id" before "state" in the written text, unlike the sorted keys of plain
// json.
nlohmann::ordered_json game_event_json(const GameEvent& event) {
  return {{"id", event.id}, {"state", event.state}};
}

void serialize_game_event(const GameEvent& event, std::string& out) {
  out += game_event_json(event).dump(-1, ' ', false,
                                     nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> session_for_label(Core& core, const std::string& label) {
  auto by_label = core.session_by_label.lock();
  auto it = by_label->find(label);
  if (it == by_label->end())
    return std::nullopt;
  return it->second;
}

// A state for a game other than the current one is dropped without an error.
void store_game_state(const AppHandle& app, Core& core, const std::string& caller_label,
                      const std::string& id, const json& state) {
  if (id != current_game(core))
    return;
  change_store(core, [&](Persisted& p) { p.games[id] = state; });
  // The labels are copied under the lock so that the events below are emitted with no lock held.
  std::vector<std::string> labels;
  {
    auto by_label = core.session_by_label.lock();
    for (const auto& [label, session] : *by_label)
      labels.push_back(label);
  }
  json payload = game_event_json(GameEvent{id, state});
  for (const std::string& label : labels) {
    // The calling window already holds this state, so only the other windows are told. A label
    // with no open window is skipped.
    if (label == caller_label)
      continue;
    if (Window* window = app.shell().window(label))
      (void)window->emit("trell://game", payload);
  }
}

// An unknown command name answers nullopt, while a bad argument answers an error wrapped in a
// CommandAnswer. Each argument is checked in order, so the first failing one is the only one
// reported.
std::optional<CommandAnswer> dispatch_command(const AppHandle& app, Window& caller,
                                              const std::string& name, const json& args) {
  auto is_number = [](const json& v) { return v.is_number(); };
  auto is_bool = [](const json& v) { return v.is_boolean(); };
  auto is_string = [](const json& v) { return v.is_string(); };
  std::shared_ptr<Core> core = app.core();
  const std::string& caller_label = caller.label();

  if (name == "window_state")
    return window_state(*core, caller_label);
  if (name == "dismiss")
    return dismiss(app, *core, caller_label);
  if (name == "drag_by") {
    Result<json> dx = argument(args, "drag_by", "dx", is_number, "a number");
    if (!dx)
      return CommandAnswer(Error{dx.error()});
    Result<json> dy = argument(args, "drag_by", "dy", is_number, "a number");
    if (!dy)
      return CommandAnswer(Error{dy.error()});
    return drag_by(app, caller, dx->get<double>(), dy->get<double>());
  }
  if (name == "onboarding_done") {
    Result<json> always = argument(args, "onboarding_done", "always", is_bool, "a boolean");
    if (!always)
      return CommandAnswer(Error{always.error()});
    return onboarding_done(app, *core, always->get<bool>());
  }
  if (name == "game_load")
    return game_load(*core);
  if (name == "game_load_all")
    return game_load_all(*core);
  if (name == "game_switch") {
    Result<json> id = argument(args, "game_switch", "id", is_string, "a string");
    if (!id)
      return CommandAnswer(Error{id.error()});
    return game_switch(app, *core, id->get<std::string>());
  }
  if (name == "game_apply" || name == "game_reset") {
    Result<json> id = argument(args, name.c_str(), "id", is_string, "a string");
    if (!id)
      return CommandAnswer(Error{id.error()});
    // A state nested too deep for the file to be read back is refused: nothing is stored.
    Result<json> state = argument(args, name.c_str(), "state", storable_game_state,
                                  "a JSON value nested at most " +
                                      std::to_string(MAX_GAME_STATE_DEPTH) + " levels deep");
    // Two limits apply before anything is stored: the nesting depth is checked through
    // storable_game_state, and then the size the state would take in state.json is checked against
    // MAX_GAME_STATE_FILE.
    if (!state)
      return CommandAnswer(Error{state.error()});
    // So is one too large for the record to stay within what the reader takes.
    if (game_state_file_size(*state, MAX_GAME_STATE_FILE) > MAX_GAME_STATE_FILE)
      return CommandAnswer(Error{"invalid args `state` for command `" + name +
                                 "`: the state would take more than " +
                                 std::to_string(MAX_GAME_STATE_FILE >> 20) + " MiB in state.json"});
    // The two commands differ only here: game_apply also closes the session's trailing gate, while
    // game_reset only stores the state and broadcasts it.
    if (name == "game_apply")
      return game_apply(app, *core, caller_label, id->get<std::string>(), *state);
    store_game_state(app, *core, caller_label, id->get<std::string>(), *state);
    return CommandAnswer(json(nullptr));
  }
  return std::nullopt;
}

} // namespace lt
