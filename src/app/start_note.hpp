#pragma once
// How to start the host again, left in the data folder for `trell`: the full path of the running
// executable in the file "host" (one line). A `trell` that finds no host running names it, since
// the host is a program of the user's checkout that no PATH knows.
#include <filesystem>

namespace lt {

// Writes the note, replacing an older one in one step (a file of mode 0600, never written through
// a link). Failures are ignored: `trell` then names the checkout's `make run` instead.
void note_start_command(const std::filesystem::path& data_dir);

} // namespace lt
