#include "link/claude_lookup.hpp"

#include <array>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/child_process.hpp"
#include "base/utf8.hpp"
#include "link/text_lines.hpp"

namespace fs = std::filesystem;

namespace lt {

namespace {

constexpr std::string_view PROBE_MARKER = "LTCLAUDE:";

// Prints the marker straight followed by what `command -v claude` finds (nothing when it finds
// nothing), so the answer can be told apart from whatever the user's start-up files print.
// The text is fixed: nothing from outside is ever put into it.
constexpr std::string_view PROBE = "printf '%s%s\\n' 'LTCLAUDE:' \"$(command -v claude)\"";

std::optional<nlohmann::json> read_json_file(const fs::path& file) {
  const auto text = read_utf8_file(file);
  if (!text)
    return std::nullopt;
  auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded())
    return std::nullopt;
  return doc;
}

bool names_regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec); // follows symbolic links
}

} // namespace

ClaudeKnowledge read_claude_knowledge(const std::optional<fs::path>& home) {
  ClaudeKnowledge k;
  if (!home)
    return k;
  const auto settings = read_json_file(*home / ".claude" / "settings.json");
  if (settings && settings->is_object()) {
    const auto markets = settings->find("extraKnownMarketplaces");
    k.known =
        markets != settings->end() && markets->is_object() && markets->contains("lumatrellis");
  }
  // The installed list only counts for a marketplace Claude Code still knows: an install
  // without its marketplace would not load.
  if (!k.known)
    return k;
  const auto plugins = read_json_file(*home / ".claude" / "plugins" / "installed_plugins.json");
  k.installed = plugins && plugins->is_object() && plugins->contains("lumatrellis@lumatrellis");
  return k;
}

std::optional<std::string> probe_answer(std::string_view output) {
  for (std::string_view raw : split_lines(output)) {
    const std::string line = trim_unicode_space(raw);
    if (line.size() >= PROBE_MARKER.size() &&
        line.compare(0, PROBE_MARKER.size(), PROBE_MARKER) == 0) {
      return trim_unicode_space(std::string_view(line).substr(PROBE_MARKER.size()));
    }
  }
  return std::nullopt;
}

std::vector<ClaudeFolder> claude_folders(const std::optional<fs::path>& home) {
  std::vector<ClaudeFolder> folders;
  if (home) {
    folders.push_back({*home / ".local/bin", "~/.local/bin"});
    folders.push_back({*home / ".claude/local", "~/.claude/local"});
    folders.push_back({*home / "bin", "~/bin"});
  }
  folders.push_back({"/usr/local/bin", "/usr/local/bin"});
  folders.push_back({"/usr/bin", "/usr/bin"});
  return folders;
}

std::string claude_missing_line(const std::vector<ClaudeFolder>& folders) {
  std::string places;
  for (const auto& f : folders)
    places += f.shown + ", ";
  if (!places.empty())
    places.resize(places.size() - 2);
  return "Claude Code nicht gefunden — gesucht in " + (places.empty() ? "" : places + " und ") +
         "über die Anmelde-Shell. Ohne es kommt kein Signal an.";
}

std::optional<fs::path> find_claude(const std::vector<ClaudeFolder>& folders) {
  for (const auto& f : folders) {
    const fs::path candidate = f.path / "claude";
    if (names_regular_file(candidate))
      return candidate;
  }

  // Installs that only the user's shell set-up puts on the PATH: ask login shells, then the
  // interactive start-up files they would not read.
  const std::string probe(PROBE);
  const std::array<std::pair<const char*, std::vector<std::string>>, 4> probes = {{
      {"/bin/zsh", {"-lc", probe}},
      {"/bin/zsh", {"-c", ". \"$HOME/.zshrc\" >/dev/null 2>&1; " + probe}},
      {"/bin/bash", {"-lc", probe}},
      {"/bin/bash", {"-c", ". \"$HOME/.bash_profile\" >/dev/null 2>&1; " + probe}},
  }};
  for (const auto& [shell, args] : probes) {
    const auto ran = run_to_end(shell, args);
    if (!ran)
      continue;
    const auto answer = probe_answer(utf8_lossy(ran->out));
    if (answer && names_regular_file(*answer))
      return fs::path(*answer);
  }
  return std::nullopt;
}

} // namespace lt
