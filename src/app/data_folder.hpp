#pragma once
// The data folder as one host's own: locked at start for the whole run (no second host runs on
// it, whatever happens to the folder meanwhile), and kept whole while the host runs: when the
// folder, or a file the host keeps in it, is removed, moved away or replaced, it is made again at
// once with everything the host keeps there.
#include <filesystem>
#include <memory>

namespace lt {

struct Core;

// Takes the data folder for this process until it ends. A folder another host holds ends this
// start with status 1: the running host keeps serving, and its counts are not overwritten. So do
// a folder of another account, which could hold links that this host would write through, and a
// lock that cannot be taken at all.
void hold_data_dir(const std::filesystem::path& dir);

// From now on, the moment the folder held by hold_data_dir or one of its files goes, the folder
// is made again and given back what the host keeps there: its record "state.json", the marker
// "always" and the file "port" (once published, port_file.hpp). When the folder turns out to be
// another account's, this host says so in one line and ends with status 1.
void keep_data_dir(std::shared_ptr<Core> core);

// From now on the plugin copy (and the `trell` link into it) is put back too: called once the
// start's Claude Code hook-up has made the copy.
void keep_plugin_copy(const std::filesystem::path& shipped_plugin);

// At the host's end, after its last change: the folder and its record as they stand now are on
// disk when this returns, whatever the watch has seen so far (a "state.json" or the whole folder
// removed a moment before). Keeps nothing from then on.
void leave_data_dir_whole(Core& core);

} // namespace lt
