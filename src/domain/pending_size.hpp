#pragma once
// A panel size that waits to be saved until the user has stopped resizing.
#include <chrono>

namespace lt {

struct PendingSize {
  double width = 0;                           // logical points
  double height = 0;                          // logical points
  std::chrono::steady_clock::time_point at{}; // when the size was reported (monotonic)
};

} // namespace lt
