#pragma once
// Where the host keeps its files on Linux desktops. Shared by the shells' data_dir().
#include <filesystem>

#include "base/result.hpp"

namespace lt {

inline constexpr const char* APP_IDENTIFIER = "de.quintabrook.lumatrellis";

// $XDG_DATA_HOME (when set to an absolute path) or ~/.local/share, joined with APP_IDENTIFIER.
// Fails only when neither that variable nor a home directory is known.
Result<std::filesystem::path> app_data_dir();

// The running executable's full path, and the directory that holds it.
Result<std::filesystem::path> executable_path();
Result<std::filesystem::path> executable_dir();

} // namespace lt
