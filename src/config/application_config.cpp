/*
 * Parses semantic version strings and assembles the application configuration from the build-time
 * generated data. Both version fields are parsed, and either failing is the only way to get an
 * error. The capability's permission sets are resolved into commands through
 * shell_permission_commands. Asset entries and per-page script hashes are copied into the asset
 * tables.
 */
#include "config/application_config.hpp"

#include <charconv>

#include "config/generated_data.hpp"

namespace lt {
namespace {

std::vector<std::string> to_strings(std::span<const std::string_view> items) {
  return {items.begin(), items.end()};
}

// A numeric identifier of a version: digits, no leading zero unless it is "0".
bool parse_number(std::string_view text, std::uint64_t& out) {
  // "0" passes but "01" does not; from_chars reports overflow through `error`, and the end check
  // rejects trailing characters.
  if (text.empty() || (text.size() > 1 && text[0] == '0'))
    return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

bool valid_identifiers(std::string_view text) {
  if (text.empty())
    return false;
  // Each dot-separated identifier must be non-empty letters, digits or '-': "rc.1" passes, "rc..1"
  // and "rc." fail.
  for (std::size_t start = 0;;) {
    std::size_t dot = text.find('.', start);
    // At the last identifier `dot` is npos, so the length wraps and substr takes the rest.
    std::string_view part = text.substr(start, dot - start);
    if (part.empty())
      return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-'))
        return false;
    if (dot == std::string_view::npos)
      return true;
    start = dot + 1;
  }
}

} // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  const std::string_view whole = text;
  // The build part is cut off first at the first '+', so a '-' inside it is not read as a
  // pre-release; "1.2.3-rc.1+sha.5" gives build "sha.5", pre-release "rc.1" and core "1.2.3".
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    if (!valid_identifiers(version.build))
      return Error{"invalid build part in version \"" + std::string(whole) + "\""};
    text = text.substr(0, plus);
  }
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = text.substr(dash + 1);
    if (!valid_identifiers(version.pre_release))
      return Error{"invalid pre-release in version \"" + std::string(whole) + "\""};
    text = text.substr(0, dash);
  }
  std::size_t first = text.find('.');
  std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos || !parse_number(text.substr(0, first), version.major) ||
      !parse_number(text.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(text.substr(second + 1), version.patch))
    return Error{"invalid version \"" + std::string(whole) + "\""};
  return version;
}

Result<ApplicationConfig> build_application_config() {
  const generated::Data& data = generated::data();
  ApplicationConfig config;
  config.product_name = data.product_name;
  config.identifier = data.identifier;

  Result<SemanticVersion> version = parse_semantic_version(data.version);
  if (!version)
    return Error{version.error()};
  config.version = *version;
  Result<SemanticVersion> package_version = parse_semantic_version(data.package_version);
  if (!package_version)
    return Error{package_version.error()};
  config.package = {std::string(data.package_name), *package_version,
                    to_strings(data.package_authors), std::string(data.package_description),
                    std::string(data.package_package_name)};

  config.content_security_policy = data.content_security_policy;
  config.bundle_icons = to_strings(data.bundle_icons);
  config.minimum_macos_version = data.minimum_macos_version;
  // The icon's pixel span refers to the generated data rather than a copy.
  config.window_icon = {data.window_icon_width, data.window_icon_height, data.window_icon_rgba};

  Capability& capability = config.capability;
  capability.identifier = data.capability_identifier;
  capability.description = data.capability_description;
  for (std::string_view pattern : data.capability_windows)
    capability.windows.emplace_back(pattern);
  capability.local = data.capability_local;
  capability.permissions = to_strings(data.capability_permissions);
  // Sets contribute their commands in order; a command named by two sets appears twice.
  for (const std::string& set : capability.permissions)
    for (std::string& command : shell_permission_commands(set))
      capability.commands.push_back(std::move(command));

  for (const generated::Asset& asset : data.assets)
    config.assets.table.push_back({asset.path, asset.brotli, asset.size});
  config.assets.script_hashes = to_strings(data.script_hashes);
  for (const generated::PageHashes& page : data.page_hashes)
    config.assets.page_hashes.emplace(std::string(page.path), to_strings(page.hashes));
  return config;
}

} // namespace lt
