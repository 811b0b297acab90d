#pragma once
// What the Claude Code hook-up did at this start: its German status lines and whether it found
// the `claude` tool. Held in Core under its own lock and replaced whole, once, when the hook-up
// ends; the status answer shows it.
#include <string>
#include <vector>

namespace lt {

struct SetupReport {
  std::vector<std::string> messages; // in the order they arose, at most four
  bool claude_found = false;
  bool done = false; // the hook-up has ended: claude_found tells whether it found `claude`
};

} // namespace lt
