#pragma once
// What the Claude Code hook-up found, for the status answer.
#include <string>
#include <vector>

namespace lt {

struct SetupReport {
  std::vector<std::string> messages; // German status lines, in the order they arose
  bool claude_found = false;
};

} // namespace lt
