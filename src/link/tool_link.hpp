#pragma once
// The `trell` tool on the user's PATH: a link in ~/.local/bin and, when zsh login shells do not
// have that folder on their PATH yet, a marked block in ~/.zshrc that adds it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// `zshrc` with the PATH block appended, or none when the text already carries the block's
// marker "# lumatrellis" anywhere.
std::optional<std::string> zshrc_with_path_block(const std::string& zshrc);

// Links <copy>/bin/trell into <home>/.local/bin and makes sure that folder is on the PATH of zsh
// login shells. Answers the status lines of what it did (the link, the ~/.zshrc block); every
// failure ends the step silently. Something at the link's place that is not a symbolic link is
// the user's own and stays untouched.
std::vector<std::string> link_trell_tool(const std::filesystem::path& copy,
                                         const std::filesystem::path& home);

} // namespace lt
