#pragma once
// What Claude Code already knows of our plugin, and where its `claude` tool lives.
#include <filesystem>
#include <optional>
#include <string_view>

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

// Looks for the `claude` executable: the fixed candidates first (those under `home` only when
// it is given), then the four login-shell probes. The first existing regular file wins.
std::optional<std::filesystem::path> find_claude(const std::optional<std::filesystem::path>& home);

} // namespace lt
