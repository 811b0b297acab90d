#pragma once
// Runs a command-line tool the way a shell or Claude Code's hooks would: given arguments, an
// environment, text on standard input; collects both outputs and the exit status.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lt::test {

struct ToolRun {
  int exit_code = -1; // 128 + signal for a killed tool; -1 when it could not be run
  std::string out, err;
  std::chrono::milliseconds took{0};
};

// Environment changes on top of this process's environment: a value sets, none removes.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs `program` with `args`; a tool that has not ended after `kill_after` is killed (the run
// then reports the signal). `input` none gives the null device as standard input.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const EnvChanges& env, const std::optional<std::string>& input = std::nullopt,
                 std::chrono::milliseconds kill_after = std::chrono::seconds(10));

} // namespace lt::test
