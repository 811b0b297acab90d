/*
 * Builds a map from pid to parent pid, terminal and command name out of ps output, and walks that
 * map upward to find a process's terminal. read_process_table runs ps and hands its raw bytes to
 * parse_process_table. That function splits the bytes into lines and whitespace fields, reads pid
 * and ppid with parse_decimal_i32 and names the command with process_name. find_session_tty then
 * follows the ppid links from a starting pid until some process has a terminal.
 */
#include "panels/process_table.hpp"

#include <limits>

#include "base/child_process.hpp"
#include "base/utf8.hpp"

namespace lt {
namespace {

// How many processes the tty search looks at: the session's process and seven ancestors.
constexpr int TTY_SEARCH_LIMIT = 8;

// Joins every field from the fourth on with single spaces, since a command name that holds spaces
// arrives split. It then cuts everything up to the last slash and any leading dashes, so
// "/usr/bin/login" gives "login" and "-zsh" gives "zsh". With exactly three fields the name is
// empty.
std::string process_name(const std::vector<std::string_view>& fields) {
  std::string command;
  for (std::size_t i = 3; i < fields.size(); ++i) {
    if (i > 3)
      command += ' ';
    command.append(fields[i]);
  }
  if (auto slash = command.rfind('/'); slash != std::string::npos)
    command.erase(0, slash + 1);
  std::size_t first = command.find_first_not_of('-');
  // When the text is dashes only, first is npos and the whole text is erased.
  command.erase(0, first == std::string::npos ? command.size() : first);
  return command;
}

} // namespace

std::optional<std::int32_t> parse_decimal_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty())
    return std::nullopt;
  std::int64_t value = 0;
  // The negative limit is one larger: for "-2147483648" value reaches 2147483648, equal to the
  // limit, and is negated before the cast, while "+2147483648" exceeds 2147483647 and fails.
  const std::int64_t limit = negative ? -std::int64_t{std::numeric_limits<std::int32_t>::min()}
                                      : std::numeric_limits<std::int32_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after every digit, so value never passes limit * 10 + 9 and the 64-bit sum cannot
    // overflow, however long the text is.
    if (value > limit)
      return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

ProcessTable parse_process_table(std::string_view ps_output) {
  std::string text = utf8_lossy(ps_output);
  ProcessTable table;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a newline has end npos: substr takes the whole rest, and rest becomes
    // empty so the loop ends.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);

    auto fields = split_unicode_space(line);
    if (fields.size() < 3)
      continue;
    auto pid = parse_decimal_i32(fields[0]);
    auto ppid = parse_decimal_i32(fields[1]);
    if (!pid || !ppid)
      continue;
    ProcessEntry entry;
    entry.ppid = *ppid;
    // macOS prints "??" for a process without a terminal, procps "?".
    if (fields[2] != "??" && fields[2] != "?")
      entry.tty = std::string(fields[2]);
    entry.comm = process_name(fields);
    table[*pid] = std::move(entry);
  }
  return table;
}

ProcessTable read_process_table(const std::string& ps_program) {
  ChildMessage ran = run_to_end(ps_program, {"-Ao", "pid=,ppid=,tty=,comm="});
  if (!ran)
    return {};
  return parse_process_table(ran->out);
}

std::string find_session_tty(const ProcessTable& table, std::int32_t pid) {
  std::int32_t current = pid;
  // Each look moves to the parent, and an unlisted pid stops the walk. A process listed as its own
  // parent ends after eight looks.
  for (int looked = 0; looked < TTY_SEARCH_LIMIT; ++looked) {
    auto it = table.find(current);
    if (it == table.end())
      return {};
    if (!it->second.tty.empty())
      return it->second.tty;
    current = it->second.ppid;
  }
  return {};
}

} // namespace lt
