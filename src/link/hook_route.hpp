#pragma once
// How a request target maps to one of the hook routes.
#include <optional>
#include <string_view>

#include "base/hook_routes.hpp"

namespace lt {

// The path of a request target as received: everything before the first '?'. Nothing is decoded:
// "%2Fstatus" and "/status" are different paths, and so are "/status#x" and "/status".
std::string_view path_of_target(std::string_view target);

} // namespace lt
