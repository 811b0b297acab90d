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

// Keeps the file at `state_path` as "<name>.rejected-<local date and time>" in the same folder and
// removes the oldest kept entries beyond KEPT_REJECTED_STATES (a folder only when it is empty). A
// regular file stays in place as well (a hard link, or a copy where the file system has none), and
// when the newest kept file already holds it (a start that made no change since), nothing new is
// made. Anything else at `state_path` (a folder, a FIFO, a socket, a device, a link) is moved to
// the new name, so that the next save can put a file there. Answers the path of the kept entry.
Result<std::filesystem::path> keep_rejected_state(const std::filesystem::path& state_path,
                                                  std::time_t now = std::time(nullptr));

} // namespace lt
