#pragma once
// The words the host and `trell` must agree on, written once for both: the twelve hook routes,
// the names `trell hook <name>` takes from Claude Code's hooks (plugin/hooks/hooks.json), and the
// keys of a request body. `trell` includes this header alone of the host's sources, so it stays
// free of everything but the C++ library.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lt {

enum class HookRoute : std::uint8_t {
  Arm = 0,
  Disarm = 1,
  Free = 2,
  TurnStart = 3,
  TurnResume = 4,
  TurnInterrupt = 5,
  TurnStop = 6,
  SessionEnd = 7,
  Switch = 8,
  Games = 9,
  Always = 10,
  Status = 11,
};

// Indexed by the route number.
inline constexpr std::array<std::string_view, 12> ROUTE_PATHS = {
    "/arm",       "/disarm",      "/free",   "/turn/start", "/turn/resume", "/turn/interrupt",
    "/turn/stop", "/session/end", "/switch", "/games",      "/always",      "/status",
};

// The path text of a route ("/arm", "/turn/start", ...).
constexpr std::string_view route_path(HookRoute route) {
  return ROUTE_PATHS[static_cast<std::size_t>(route)];
}

// The route whose path equals `path` byte for byte (case matters, no trailing slash), if any.
constexpr std::optional<HookRoute> route_for_path(std::string_view path) {
  for (std::size_t i = 0; i < ROUTE_PATHS.size(); ++i) {
    if (ROUTE_PATHS[i] == path)
      return static_cast<HookRoute>(i);
  }
  return std::nullopt;
}

// Routes 0 to 7 act on one session and need its id.
constexpr bool is_session_route(HookRoute route) {
  return static_cast<std::uint8_t>(route) <= static_cast<std::uint8_t>(HookRoute::SessionEnd);
}

// A name Claude Code's hooks pass to `trell hook`, and the route it reports to. "session/start"
// has none: `trell` only notes which Claude Code process runs the session, for `!trell` typed
// later in it. "tool/start" reports to the route `tool_start_route` picks for the tool named in
// the hook's input: one hook entry for every tool, so that no two entries that run side by side
// for one tool can report different routes.
struct HookName {
  std::string_view name;
  std::optional<HookRoute> route;
  bool by_tool = false;
};

inline constexpr std::array<HookName, 7> HOOK_NAMES = {{
    {"session/start", std::nullopt},
    {"turn/start", HookRoute::TurnStart},
    {"tool/start", std::nullopt, true},
    {"turn/resume", HookRoute::TurnResume},
    {"turn/interrupt", HookRoute::TurnInterrupt},
    {"turn/stop", HookRoute::TurnStop},
    {"session/end", HookRoute::SessionEnd},
}};

// The tools that wait for the user's answer inside a turn.
inline constexpr std::array<std::string_view, 2> TOOLS_ASKING_THE_USER = {"AskUserQuestion",
                                                                          "ExitPlanMode"};

// The route of a tool that starts: the turn goes on, also the turn Claude Code runs after a `!`
// command without a prompt of the user's, unless the tool waits for the user. `tool` is the tool's
// name as Claude Code gives it (case matters); an unknown or missing name counts as a tool that
// works.
constexpr HookRoute tool_start_route(std::string_view tool) {
  for (std::string_view asking : TOOLS_ASKING_THE_USER) {
    if (asking == tool)
      return HookRoute::TurnInterrupt;
  }
  return HookRoute::TurnResume;
}

// The route `trell hook <name>` reports to for a hook whose input names `tool` (empty when it
// names none), or none for a name without a route.
constexpr std::optional<HookRoute> hook_route(const HookName& hook, std::string_view tool) {
  if (hook.by_tool)
    return tool_start_route(tool);
  return hook.route;
}

// The entry of HOOK_NAMES called `name`, or null for a name no hook uses.
constexpr const HookName* find_hook_name(std::string_view name) {
  for (const HookName& hook : HOOK_NAMES) {
    if (hook.name == name)
      return &hook;
  }
  return nullptr;
}

// The keys of a request body, in the order a body written as an array gives its fields.
namespace report_key {
inline constexpr std::string_view SESSION = "session";
inline constexpr std::string_view PID = "pid";
inline constexpr std::string_view GAME = "game";
inline constexpr std::string_view ON = "on";
} // namespace report_key

} // namespace lt
