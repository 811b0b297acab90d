#pragma once
// Small UTF-8 helpers for text that comes from files and child processes.
#include <string>
#include <string_view>
#include <vector>

namespace lt {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD: one replacement for each maximal
// part that cannot begin a well-formed sequence (a truncated sequence is one, a stray byte one).
std::string utf8_lossy(std::string_view text);

// The text without Unicode white space at both ends. Expects well-formed UTF-8.
std::string trim_unicode_space(std::string_view text);

// The text split at runs of Unicode white space; no empty fields. Expects well-formed UTF-8.
std::vector<std::string_view> split_unicode_space(std::string_view text);

} // namespace lt
