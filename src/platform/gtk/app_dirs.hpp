#pragma once
// Where the application keeps its data and finds its resources on a freedesktop system.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace lt {

inline constexpr const char* APP_IDENTIFIER = "de.quintabrook.lumatrellis";

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// $XDG_DATA_HOME (when absolute) or $HOME/.local/share, joined with the identifier. `home` is the
// account's home directory from the password database, used when HOME is unset or empty.
Result<std::filesystem::path> app_data_dir(const EnvLookup& env,
                                           const std::optional<std::string>& home);

// The directory of the running executable: the build and the install put the resource folder
// "plugin" beside the binary.
Result<std::filesystem::path> executable_dir();

} // namespace lt
