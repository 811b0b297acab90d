#pragma once
// What Claude Code already knows of our plugin, and where its `claude` tool lives.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lt {

struct ClaudeKnowledge {
  bool known = false;     // the marketplace "lumatrellis" is in ~/.claude/settings.json
  bool installed = false; // "lumatrellis@lumatrellis" is a root member of installed_plugins.json
};

// Reads Claude Code's files under `home`; none (no HOME) knows nothing.
ClaudeKnowledge read_claude_knowledge(const std::optional<std::filesystem::path>& home);

// The path a login-shell probe printed: the rest of the first trimmed line that starts with the
// marker "LTCLAUDE:", trimmed; none when no line carries the marker.
std::optional<std::string> probe_answer(std::string_view output);

// A folder that `claude` is looked for in, and how the status line names it ("~/.local/bin").
struct ClaudeFolder {
  std::filesystem::path path;
  std::string shown;
};

// The folders looked in before the login shells are asked, in order: the user's own installs
// (only when `home` is given), then where a system-wide npm install puts it (/usr/local/bin,
// /usr/bin).
std::vector<ClaudeFolder> claude_folders(const std::optional<std::filesystem::path>& home);

// Looks for the `claude` executable: "claude" in each of `folders`, then the four login-shell
// probes. The first existing regular file wins.
std::optional<std::filesystem::path> find_claude(const std::vector<ClaudeFolder>& folders);

// The status line for a `claude` that was not found: it names exactly `folders` and the shell.
std::string claude_missing_line(const std::vector<ClaudeFolder>& folders);

} // namespace lt
