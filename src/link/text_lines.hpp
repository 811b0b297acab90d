#pragma once
// Small text helpers for reading what child processes and user files hold.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lt {

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// `text` without white space (space, tab, line feed, vertical tab, form feed, carriage
// return) at either end.
std::string_view trim_white(std::string_view text);

// `text` split at line feeds; a carriage return right before a line feed is dropped. A final
// line feed does not start another line.
std::vector<std::string_view> split_lines(std::string_view text);

// The whole content of `file` when it can be read and is valid UTF-8 text; none otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

} // namespace lt
