#pragma once
#include <cstdint>

namespace lt {

// The wall clock in milliseconds since the Unix epoch; 0 for a clock before the epoch.
std::uint64_t now_ms();

} // namespace lt
