#include "link/claude_hookup.hpp"

#include <cstdlib>
#include <system_error>

#include "base/diag.hpp"
#include "domain/core.hpp"
#include "link/claude_lookup.hpp"
#include "link/plugin_copy.hpp"
#include "link/run_claude.hpp"
#include "link/tool_link.hpp"

namespace fs = std::filesystem;

namespace lt {

namespace {

// HOME from the environment. An empty value counts as unset: joined paths would otherwise be
// relative to wherever the host was started, and the tool link and ~/.zshrc would land there.
std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    return std::nullopt;
  return fs::path(home);
}

// Registers the plugin copy with Claude Code unless it is there already; answers the status
// line, if any. A broken copy is left alone like a missing one.
std::optional<std::string> register_plugin(const ClaudeKnowledge& knowledge,
                                           const std::vector<ClaudeFolder>& searched,
                                           const std::optional<fs::path>& claude,
                                           const fs::path& copy, bool copy_broken) {
  if (knowledge.installed)
    return std::nullopt;
  if (!claude)
    return claude_missing_line(searched);
  std::error_code ec;
  if (copy_broken || !fs::is_directory(copy, ec))
    return std::nullopt;
  auto failed = [](const Status& s) {
    return "Plugin ließ sich nicht anmelden: " + s.error() + " — beim nächsten Start erneut";
  };
  if (!knowledge.known) {
    const Status added = run_claude(*claude, {"plugin", "marketplace", "add", copy.string()});
    if (!added)
      return failed(added);
  }
  const Status installed = run_claude(*claude, {"plugin", "install", "lumatrellis@lumatrellis"});
  if (!installed)
    return failed(installed);
  return "Plugin bei Claude Code angemeldet";
}

} // namespace

SetupReport hook_up_claude(const fs::path& data_dir,
                           const std::optional<fs::path>& shipped_plugin) {
  SetupReport report;
  const fs::path copy = data_dir / "plugin";
  bool copy_broken = false;
  if (shipped_plugin) {
    if (auto line = refresh_plugin_copy(*shipped_plugin, copy))
      report.messages.push_back(*line);
    // A copy that failed part-way is never handed to Claude Code, which would install a mixed
    // folder. Its version file tells (it is written last); the next start copies again.
    const auto shipped_version = read_plugin_version(*shipped_plugin);
    copy_broken = shipped_version && read_plugin_version(copy) != shipped_version;
  }

  const std::optional<fs::path> home = home_dir();
  const ClaudeKnowledge knowledge = read_claude_knowledge(home);
  const std::vector<ClaudeFolder> searched = claude_folders(home);
  const std::optional<fs::path> claude = find_claude(searched);
  report.claude_found = claude.has_value();
  if (auto line = register_plugin(knowledge, searched, claude, copy, copy_broken))
    report.messages.push_back(*line);

  if (home) {
    for (auto& line : link_trell_tool(copy, *home))
      report.messages.push_back(std::move(line));
  }
  report.done = true;
  return report;
}

std::optional<std::string> restore_plugin_copy(const fs::path& data_dir,
                                               const fs::path& shipped_plugin) {
  const auto shipped_version = read_plugin_version(shipped_plugin);
  const fs::path copy = data_dir / "plugin";
  if (!shipped_version || read_plugin_version(copy) == shipped_version)
    return std::nullopt;
  std::optional<std::string> line = refresh_plugin_copy(shipped_plugin, copy);
  if (read_plugin_version(copy) != shipped_version)
    return line.value_or("Plugin ließ sich nicht ablegen");
  // The link still leads into the copy, unless it went too.
  if (const std::optional<fs::path> home = home_dir())
    (void)link_trell_tool(copy, *home);
  return std::nullopt;
}

void print_setup_report(const SetupReport& report) {
  for (const auto& line : report.messages)
    diag(line);
}

void setup_claude_integration(fs::path data_dir, std::optional<fs::path> shipped_plugin,
                              std::shared_ptr<Core> core) {
  SetupReport report = hook_up_claude(data_dir, shipped_plugin);
  print_setup_report(report);
  *core->setup_report.lock() = std::move(report);
}

} // namespace lt
