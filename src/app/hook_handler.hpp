#pragma once
// The hook handler: what a request on one of the twelve hook routes does, and its answer texts.
//
// Runs on the hook server's thread, one request at a time. Panel work, the state broadcast and
// the exit are queued for the main thread; the answer never waits for them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "link/hook_route.hpp"
#include "link/report.hpp"

namespace lt {

struct Core;

// The work of one request; none means "answer 204".
std::optional<std::string> handle_hook(const AppHandle& app, HookRoute route, const Report& report);

// The handler object given to the hook server: holds its own copy of the handle.
std::function<std::optional<std::string>(HookRoute, const Report&)>
make_hook_handler(const AppHandle& app);

// The status answer of a session (unknown or empty id: not armed, gate null, not visible).
// Never creates a session.
std::string status_json(Core& core, const std::string& session_id);

// The display name of a game id, or the id itself when it is not one of the five.
std::string game_name(std::string_view id);

// The string "summary" of the stored state of that game; empty in every other case.
std::string game_summary(Core& core, const std::string& id);

// The "/games" list: one tab-separated line per game, the current one marked.
std::string games_list(Core& core);

} // namespace lt
