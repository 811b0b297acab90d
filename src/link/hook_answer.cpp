// The part of the hook loop that needs no network: from a request to its answer.
#include "link/hook_server.hpp"

namespace lt {

HookAnswer answer_for(std::optional<HookRoute> route, const std::optional<std::string>& text) {
  if (!route)
    return HookAnswer{404, {}, {}};
  if (!text)
    return HookAnswer{204, {}, {}};
  return HookAnswer{200, *text,
                    *route == HookRoute::Games ? "text/plain; charset=utf-8" : "application/json"};
}

HookAnswer serve_one(const HookRequest& request, const HookHandler& handler) {
  const auto route = route_for_path(path_of_target(request.target));
  // The body is read for every request, routed or not; a bad body is the default report.
  const Report report = parse_report(request.body);
  if (!route)
    return answer_for(route, std::nullopt);
  return answer_for(route, handler(*route, report));
}

} // namespace lt
