#pragma once
// The plugin folder that ships beside the program and its copy in the application data
// directory, which is the folder Claude Code is pointed at.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace lt {

// The string "version" of <plugin>/.claude-plugin/plugin.json; none when the file cannot be
// read as UTF-8 text, is not a JSON object with that key, or the value is not a string.
std::optional<std::string> read_plugin_version(const std::filesystem::path& plugin);

// Copies the folder `from` into `to` recursively, keeping each file's permission bits; files in
// `to` that `from` lacks stay. Stops at the first error and returns it; what was copied stays.
// The file `held_back` (a path inside `from`) is left out.
Status copy_dir_all(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::filesystem::path& held_back = {});

// Brings the copy up to the shipped version when the two differ (or the copy has none) and
// answers the status line for what happened, or none when nothing was copied. The copy's version
// file is written last, so a copy that failed part-way never carries the shipped version. Calls
// of the process run one at a time.
std::optional<std::string> refresh_plugin_copy(const std::filesystem::path& shipped,
                                               const std::filesystem::path& copy);

} // namespace lt
