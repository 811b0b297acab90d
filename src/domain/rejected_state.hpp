#pragma once
// A "state.json" that the loader refused is kept beside it, so that the first change, which
// writes the defaults over it, does not take the user's games, statistics and settings with it.
#include <cstddef>
#include <ctime>
#include <filesystem>

#include "base/result.hpp"

namespace lt {

// How many refused files are kept; the oldest go first.
inline constexpr std::size_t KEPT_REJECTED_STATES = 5;

// Keeps the file at `state_path` as "<name>.rejected-<local date and time>" in the same folder (a
// hard link, or a copy where the file system has none) and removes the oldest kept files beyond
// KEPT_REJECTED_STATES. When the newest kept file already holds this one (a start that made no
// change since), nothing new is made. Answers the path of the kept file.
Result<std::filesystem::path> keep_rejected_state(const std::filesystem::path& state_path,
                                                  std::time_t now = std::time(nullptr));

} // namespace lt
