/*
 * Splits what child processes print into lines, and reads a user text file only when it is within
 * the size cap and valid UTF-8.
 */
#include "link/text_lines.hpp"

#include "base/private_files.hpp"
#include "base/utf8.hpp"

namespace lt {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A carriage return at the very end with no line feed after it is kept; "a\r\nb" gives
    // {"a","b"}.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos)
      break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
  std::optional<std::string> text = read_whole_file(file, MAX_TEXT_FILE);
  if (!text || !is_valid_utf8(*text))
    return std::nullopt;
  return text;
}

} // namespace lt
