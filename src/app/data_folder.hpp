#pragma once
// The data folder as one host's own, with one owner here: its lock, its watch and its keeper.
//
// Taken at start for the whole run (no second host runs on it, whatever happens to the folder
// meanwhile), and kept whole while the host runs: when the folder, or a file the host keeps in it,
// is removed, moved away or replaced, it is made again at once with everything the host keeps
// there: its record "state.json", the marker "always", the file "port" (port_file.hpp), the note
// "host" (start_note.hpp) and the plugin copy "plugin" that `~/.local/bin/trell` leads into. At
// the end the folder and its newest record are left on disk.
//
// Words: the folder is *taken* once (its lock, data_dir_lock.hpp), *kept whole* by the keeper,
// and *claimed* before every single write into it (data_dir_claim.hpp), which also locks a folder
// made anew.
//
// Lock order of the folder's locks, each taken only after those above it, never the other way:
//   1. the keeper's (data_folder.cpp): one pass at a time;
//   2. the port file's (port_file.cpp), the marker's (domain/always_marker.cpp) and the plugin
//      copy's (link/plugin_copy.cpp), each alone: the keeper's pass takes them one after another;
//   3. Core::store, for a copy of the record (the marker, the keeper), released before anything
//      below is taken;
//   4. the save's (domain/store.cpp), on the saver's thread;
//   5. the claims' (base/data_dir_claim.cpp), inside every write's claim: a leaf.
// The saver's own lock (domain/store_saver.hpp) is a leaf too: it calls back with nothing held.
#include <filesystem>
#include <memory>

namespace lt {

struct Core;

// Takes the data folder for this process until it ends. A folder another host holds ends this
// start with status 1 and names that host's process: the running host keeps serving, and its
// counts are not overwritten. So do a folder of another account, which could hold links that this
// host would write through, and a lock that cannot be taken at all.
void take_data_folder(const std::filesystem::path& dir);

// From now on, the moment the folder taken by take_data_folder or one of its files goes, the
// folder is made again (and locked) and given back the record, the marker and the note, and
// "port" once published. When the folder turns out to be another account's, or another host's,
// this host says so in one line and ends with status 1.
void keep_data_folder_whole(std::shared_ptr<Core> core);

// From now on the plugin copy (and the `trell` link into it) is put back too: called once the
// start's Claude Code hook-up has made the copy.
void keep_plugin_copy(const std::filesystem::path& shipped_plugin);

// At the host's end, after its last change: the folder and its record as they stand now are on
// disk when this returns, whatever the watch has seen so far (a "state.json" or the whole folder
// removed a moment before). Keeps nothing from then on.
void leave_data_folder_whole(Core& core);

} // namespace lt
