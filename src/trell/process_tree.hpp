#pragma once
// The chain of parent processes, read from /proc: `trell` finds the Claude Code process it runs
// under by walking up from itself.
#include <cstdint>
#include <optional>
#include <string>

namespace lt::trell {

struct ProcessInfo {
  std::int32_t parent = 0;
  std::string name;              // the short command name
  std::uint64_t start_ticks = 0; // start time after boot; tells a reused pid from the old one
};

std::optional<ProcessInfo> process_info(std::int32_t pid);

// True for the names of the usual command shells, which sit between Claude Code and its hooks.
bool is_shell_name(const std::string& name);

// The first ancestor of this process that is not a shell; 0 when there is none.
std::int32_t first_non_shell_ancestor();

} // namespace lt::trell
