#include "link/hook_route.hpp"

#include <array>

namespace lt {

namespace {
// Indexed by the route number.
constexpr std::array<std::string_view, 12> ROUTE_PATHS = {
    "/arm",       "/disarm",      "/free",   "/turn/start", "/turn/resume", "/turn/interrupt",
    "/turn/stop", "/session/end", "/switch", "/games",      "/always",      "/status",
};
} // namespace

std::string_view path_of_target(std::string_view target) {
  const auto q = target.find('?');
  return q == std::string_view::npos ? target : target.substr(0, q);
}

std::optional<HookRoute> route_for_path(std::string_view path) {
  for (std::size_t i = 0; i < ROUTE_PATHS.size(); ++i) {
    if (ROUTE_PATHS[i] == path)
      return static_cast<HookRoute>(i);
  }
  return std::nullopt;
}

std::string_view route_path(HookRoute route) {
  return ROUTE_PATHS[static_cast<std::size_t>(route)];
}

} // namespace lt
