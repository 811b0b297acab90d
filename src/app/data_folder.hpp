#pragma once
// The data folder as one host's own: taken at start, made again and taken back at once when it is
// removed or moved away while the host runs, and given up, with the host's end, when another host
// or another account has it.
#include <filesystem>
#include <memory>

namespace lt {

struct Core;

// Takes the data folder for this process until it ends. A folder another host holds ends this
// start with status 1: the running host keeps serving, and its counts are not overwritten. So does
// a folder of another account, which could hold links that this host would write through.
void hold_data_dir(const std::filesystem::path& dir);

// From now on, the moment the folder held by hold_data_dir is removed or moved away it is made
// again, locked, and given back what the host keeps there (its record, "always", "port"), so that
// a host started afterwards is refused. When another host or account has it first, this host says
// so in one line and ends with status 1, as that second start would have: it never writes over
// the other one's record. Nothing happens when the folder could not be locked at start.
void keep_data_dir(std::shared_ptr<Core> core);

} // namespace lt
