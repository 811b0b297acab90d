#pragma once
// Text from child processes and other outside bytes, made valid UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace lt {

// `bytes` with every invalid UTF-8 sequence (each maximal ill-formed part) replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// True for the characters Unicode calls white space (as the code point `c`).
bool is_unicode_space(char32_t c);

// `text` (valid UTF-8) split at runs of Unicode white space; no empty fields.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

// `text` (valid UTF-8) without Unicode white space at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

} // namespace lt
