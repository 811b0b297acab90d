#pragma once
// The one pass at every start that hooks the host up with Claude Code: the plugin copy, its
// registration through the `claude` tool, and the `trell` tool on the PATH.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "domain/setup_report.hpp"

namespace lt {

struct Core;

// Runs the whole hook-up with HOME from the environment and answers what happened. Child
// processes run without a time-out, so this can take as long as the user's shells and `claude`
// take. Prints nothing: the caller publishes the report.
SetupReport hook_up_claude(const std::filesystem::path& data_dir,
                           const std::optional<std::filesystem::path>& shipped_plugin);

// Puts the plugin copy in `data_dir` back when it is missing or not the shipped version (the
// folder was removed while the host ran) and links `trell` again, so that `!trell` works at once.
// Nothing is registered with Claude Code again: it knows the copy's folder already. Answers the
// failure line, if the copy could not be made.
std::optional<std::string> restore_plugin_copy(const std::filesystem::path& data_dir,
                                               const std::filesystem::path& shipped_plugin);

// Writes each status line to standard error as a diagnostic line, in order.
void print_setup_report(const SetupReport& report);

// The body of the hook-up thread: runs the hook-up, prints its status lines and then replaces
// Core's setup report with what it found, under the report's lock.
void setup_claude_integration(std::filesystem::path data_dir,
                              std::optional<std::filesystem::path> shipped_plugin,
                              std::shared_ptr<Core> core);

} // namespace lt
