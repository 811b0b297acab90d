#pragma once
// The application's generated configuration: identity, the page's content security policy,
// the one capability of the panel windows, bundle values, the window icon and the page assets.
// Built once at start by build_application_config() from data generated at build time
// (tools/embed_page, from page/dist and config/); nothing outside the executable is read.
//
// The shell uses: asset_bytes() and content_type() to serve the page under its own scheme,
// served_policy() for the Content-Security-Policy header of an HTML asset, and
// capability_allows() before it runs one of its own commands ("plugin:event|…") for a page.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace lt {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release; // empty: none
  std::string build;       // empty: none
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (numbers without leading zeros).
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

// A window-label pattern: "*" matches any run of characters (also none), everything else
// matches itself.
class LabelGlob {
public:
  explicit LabelGlob(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& pattern() const { return pattern_; }

private:
  std::string pattern_;
  std::vector<std::string> literals_; // the pattern split at "*"
};

struct Capability {
  std::string identifier;
  std::string description;
  std::vector<LabelGlob> windows;       // compiled once when the configuration is built
  bool local = true;                    // only pages served from the application's own assets
  std::vector<std::string> permissions; // the shell's permission sets, e.g. "core:event:default"
  std::vector<std::string> commands;    // the shell commands those sets allow
};

struct EmbeddedAsset {
  std::string_view path; // "/index.html", "/assets/index-….js"
  std::span<const unsigned char> brotli;
  std::size_t size; // uncompressed
};

struct EmbeddedAssets {
  std::vector<EmbeddedAsset> table;
  // 'sha256-…' of: engine worker, main script, command interface, window interface,
  // Vier gewinnt worker
  std::vector<std::string> script_hashes;
  // per HTML asset, the hash sources of its inline scripts
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes;
};

struct WindowIcon {
  std::uint32_t width = 0, height = 0;
  std::span<const unsigned char> rgba; // width * height * 4 bytes, rows top to bottom
};

struct ApplicationConfig {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;
  PackageInfo package;
  std::string content_security_policy; // as configured, without script hashes
  Capability capability;
  std::vector<std::string> bundle_icons;
  std::string minimum_macos_version;
  WindowIcon window_icon;
  EmbeddedAssets assets;
};

// Builds the configuration from the generated data. Fails on a version that does not parse.
Result<ApplicationConfig> build_application_config();

// The decompressed bytes of the asset at `path` (absolute, as the page build writes it), or
// nullopt for a path the page does not have.
std::optional<std::string> asset_bytes(const ApplicationConfig& config, std::string_view path);

// The Content-Security-Policy to send with the asset at `path`: for an HTML asset the
// configured policy with a script-src of 'self' and the script and page hashes added; nullopt
// for every other path.
std::optional<std::string> served_policy(const ApplicationConfig& config, std::string_view path);

// The Content-Type header value for a served path, by its extension.
std::string_view content_type(std::string_view path);

// Whether the capability lets the page of window `label` use the shell's own commands:
// the label matches a window pattern ("trell-*") and the page is local.
bool capability_allows(const Capability& capability, std::string_view label, bool local);

// The same, for one shell command (also checks that the capability's sets allow it).
bool capability_allows(const Capability& capability, std::string_view command,
                       std::string_view label, bool local);

// The shell's own commands in each of its core permission sets (the catalogue the capability's
// set names are resolved against).
std::vector<std::string> shell_permission_commands(std::string_view permission_set);

} // namespace lt
