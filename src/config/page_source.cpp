/*
 * Builds the PageSource the desktop shell reads: a lookup that returns each asset's bytes, content
 * type and served policy by path, and a command check against the configured capability. Both
 * lambdas hold `config` by reference.
 */
#include "config/page_source.hpp"

namespace lt {

PageSource page_source(const ApplicationConfig& config) {
  PageSource page;
  page.asset = [&config](const std::string& path) -> std::optional<PageAsset> {
    std::optional<std::string> bytes = asset_bytes(config, path);
    if (!bytes)
      return std::nullopt;
    return PageAsset{std::move(*bytes), std::string(content_type(path)),
                     served_policy(config, path)};
  };
  page.allows = [&config](const std::string& command, const std::string& label, bool local) {
    return capability_allows(config.capability, command, label, local);
  };
  return page;
}

} // namespace lt
