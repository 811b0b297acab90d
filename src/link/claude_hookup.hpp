#pragma once
// The one pass at every start that hooks the host up with Claude Code: the plugin copy, its
// registration through the `claude` tool, and the `trell` tool on the PATH.
#include <filesystem>
#include <memory>
#include <optional>

#include "domain/setup_report.hpp"

namespace lt {

struct Core;

// Runs the whole hook-up with HOME from the environment and answers what happened. Child
// processes run without a time-out, so this can take as long as the user's shells and `claude`
// take. Prints nothing: the caller publishes the report.
SetupReport hook_up_claude(const std::filesystem::path& data_dir,
                           const std::optional<std::filesystem::path>& shipped_plugin);

// Writes each status line to standard error as a diagnostic line, in order.
void print_setup_report(const SetupReport& report);

// The body of the hook-up thread: runs the hook-up, prints its status lines and then replaces
// Core's setup report with what it found, under the report's lock.
void setup_claude_integration(std::filesystem::path data_dir,
                              std::optional<std::filesystem::path> shipped_plugin,
                              std::shared_ptr<Core> core);

} // namespace lt
