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
  // The shell serves only its own embedded assets to its windows: every page it asks about is
  // local.
  page.label_allowed = [&config](const std::string& label) {
    return capability_allows(config.capability, label, true);
  };
  return page;
}

} // namespace lt
