#pragma once
// Reading what child processes print and what user files hold, line by line.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lt {

// `text` split at line feeds; a carriage return right before a line feed is dropped. A final
// line feed does not start another line.
std::vector<std::string_view> split_lines(std::string_view text);

// Far more than the text files read this way hold (Claude Code's settings, its list of installed
// plugins, a plugin's description, a shell's start-up file).
inline constexpr std::size_t MAX_TEXT_FILE = 16u << 20;

// The whole content of `file` when it is a regular file of at most MAX_TEXT_FILE bytes and valid
// UTF-8 text; none otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

} // namespace lt
