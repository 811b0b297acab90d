#pragma once
// Reading what child processes print and what user files hold, line by line.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lt {

// `text` split at line feeds; a carriage return right before a line feed is dropped. A final
// line feed does not start another line.
std::vector<std::string_view> split_lines(std::string_view text);

// The whole content of `file` when it can be read and is valid UTF-8 text; none otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

} // namespace lt
