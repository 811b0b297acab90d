#pragma once
// The twelve hook routes and how a request target maps to one of them.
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

// The path of a request target as received: everything before the first '?'. Nothing is decoded:
// "%2Fstatus" and "/status" are different paths, and so are "/status#x" and "/status".
std::string_view path_of_target(std::string_view target);

// The route whose path equals `path` byte for byte (case matters, no trailing slash), if any.
std::optional<HookRoute> route_for_path(std::string_view path);

// The path text of a route ("/arm", "/turn/start", ...).
std::string_view route_path(HookRoute route);

// Routes 0 to 7 act on one session and need its id.
inline bool is_session_route(HookRoute route) {
  return static_cast<std::uint8_t>(route) <= static_cast<std::uint8_t>(HookRoute::SessionEnd);
}

} // namespace lt
