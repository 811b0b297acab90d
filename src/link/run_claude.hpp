#pragma once
// Calls the `claude` tool and turns a failure into one short line for the status report.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace lt {

// The text that tells what went wrong in a failed call: the last line of standard error, or of
// standard output when standard error holds only white space; "ohne Ausgabe" when both do.
std::string claude_error_text(std::string_view out, std::string_view err);

// Runs `claude` with `args` (no shell, no time-out) and waits for it. Success on a normal exit
// with code 0; otherwise the error text (a start failure gives the system's description).
Status run_claude(const std::filesystem::path& claude, const std::vector<std::string>& args);

} // namespace lt
