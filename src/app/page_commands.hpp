#pragma once
// The host side of the nine page commands and the event "trell://game".
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "platform/shell.hpp"

namespace lt {

struct Core;

// One game's stored state with its id: the answer of game_load, the payload of "trell://game".
struct GameEvent {
  std::string id;
  nlohmann::json state;
};

// {"id":…,"state":…}, "id" first.
nlohmann::ordered_json game_event_json(const GameEvent& event);
// Appends its compact form to `out`.
void serialize_game_event(const GameEvent& event, std::string& out);

// The session id registered for a window label, as a copy.
std::optional<std::string> session_for_label(Core& core, const std::string& label);

// Stores `state` under `id` when `id` is the current game, saves, and sends "trell://game" to every
// other panel that has a session. Anything else is dropped silently.
void store_game_state(const AppHandle& app, Core& core, const std::string& caller_label,
                      const std::string& id, const nlohmann::json& state);

// The shell's command hook: nullopt for a name that is not one of the nine commands; an error for
// a missing or ill-typed argument (the body does not run); else the command's JSON answer.
// Main thread.
std::optional<CommandAnswer> dispatch_command(const AppHandle& app, Window& caller,
                                              const std::string& name, const nlohmann::json& args);

} // namespace lt
