#pragma once
// The marker file "always" in the data folder: "1" while always mode is on, absent otherwise, for
// the plugin's hooks to read without asking the host. The record's `always` is the truth; the
// marker follows it.
#include <filesystem>

namespace lt {

struct Core;

// Makes the marker in Core's data folder match the record as it stands now: writes it (a new file
// of mode 0600, never written through a link) or removes it; nothing when the folder is another
// account's (data_dir_claim.hpp). Marker writes run one at a time and each reads the record
// itself, so the last one always leaves the current value: a caller never passes a value of its
// own, which a write from another thread could overtake.
void write_always_marker(Core& core);

} // namespace lt
