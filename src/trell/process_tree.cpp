/*
 * Walks up the chain of parent processes from this process's parent, skipping any whose command
 * name is one of a fixed list of shells. process_info parses one /proc/<pid>/stat file into a
 * ProcessInfo. first_non_shell_ancestor calls it for each parent in turn and stops at the first
 * non-shell. It also stops, giving 0, at pid 1 or below, at an unreadable entry, or after MAX_WALK
 * steps.
 */
#include "trell/process_tree.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace lt::trell {

namespace {

constexpr int MAX_WALK = 64; // deeper chains than this are not a terminal session

// Reads the whole file in 1024-byte pieces, and only a failed open gives none. The "e" in the mode
// sets close-on-exec on the stream.
std::optional<std::string> read_small_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr)
    return std::nullopt;
  std::string text;
  char buf[1024];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  std::fclose(f);
  return text;
}

} // namespace

std::optional<ProcessInfo> process_info(std::int32_t pid) {
  if (pid <= 0)
    return std::nullopt;
  const auto stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat)
    return std::nullopt;
  // "pid (name) state ppid ..."; the name may itself hold spaces and parentheses, so the fields
  // are counted from the last closing parenthesis.
  const std::size_t open = stat->find('(');
  const std::size_t close = stat->rfind(')');
  // A stat line without both parentheses, or with them in the wrong order, cannot be split into
  // name and fields, so it gives none.
  if (open == std::string::npos || close == std::string::npos || close < open)
    return std::nullopt;
  ProcessInfo info;
  info.name = stat->substr(open + 1, close - open - 1);
  std::string_view rest = std::string_view(*stat).substr(close + 1);
  // Fields after the name: 3 state, 4 ppid, ..., 22 starttime.
  std::array<std::string_view, 20> fields{};
  // The loop skips runs of spaces between fields and stops after 20 fields, since starttime is the
  // last one needed.
  std::size_t count = 0;
  while (count < fields.size()) {
    while (!rest.empty() && rest.front() == ' ')
      rest.remove_prefix(1);
    if (rest.empty())
      break;
    const std::size_t sp = rest.find(' ');
    fields[count++] = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp);
  }
  // Fewer than 20 fields means the line ends before starttime, so the whole entry is refused
  // rather than returned half filled.
  if (count < 20)
    return std::nullopt;
  // The index is the field number minus 3, since the fields after the name start at field 3. So
  // fields[1] is field 4, the parent pid, and fields[19] is field 22, the start time in clock
  // ticks.
  info.parent = static_cast<std::int32_t>(std::strtol(std::string(fields[1]).c_str(), nullptr, 10));
  info.start_ticks = std::strtoull(std::string(fields[19]).c_str(), nullptr, 10);
  return info;
}

bool is_shell_name(const std::string& name) {
  static constexpr std::array<std::string_view, 9> SHELLS = {"sh",  "bash", "zsh", "dash", "fish",
                                                             "ksh", "mksh", "csh", "tcsh"};
  for (const auto s : SHELLS) {
    if (name == s)
      return true;
  }
  return false;
}

std::int32_t first_non_shell_ancestor() {
  std::int32_t pid = static_cast<std::int32_t>(::getppid());
  // Each shell moves the walk to its parent. A chain of 64 shells in a row, or reaching pid 1 or
  // 0, ends with 0.
  for (int i = 0; i < MAX_WALK && pid > 1; ++i) {
    const auto info = process_info(pid);
    // A process that is gone or whose stat cannot be parsed ends the walk with 0; it is not
    // skipped.
    if (!info)
      return 0;
    if (!is_shell_name(info->name))
      return pid;
    pid = info->parent;
  }
  return 0;
}

} // namespace lt::trell
