/*
 * Splits off the query and returns a view into the caller's target, which must outlive it.
 */
#include "link/hook_route.hpp"

namespace lt {

std::string_view path_of_target(std::string_view target) {
  const auto q = target.find('?');
  return q == std::string_view::npos ? target : target.substr(0, q);
}

} // namespace lt
