#pragma once
// The raw values of the generated configuration, as tools/embed_page writes them into a source
// file of the build tree. Only src/config/application_config.cpp reads this; everyone else uses
// ApplicationConfig.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lt::generated {

struct Asset {
  std::string_view path;                 // as the page build writes it, e.g. "/index.html"
  std::span<const unsigned char> brotli; // the file compressed with brotli
  std::size_t size;                      // the file's size uncompressed
};

struct PageHashes {
  std::string_view path;                    // an HTML asset
  std::span<const std::string_view> hashes; // hash sources of its inline scripts
};

struct Data {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view package_name;
  std::string_view package_version;
  std::span<const std::string_view> package_authors;
  std::string_view package_description;
  std::string_view package_package_name;
  std::string_view content_security_policy;
  std::span<const std::string_view> bundle_icons;
  std::string_view minimum_macos_version;
  std::uint32_t window_icon_width;
  std::uint32_t window_icon_height;
  std::span<const unsigned char> window_icon_rgba;
  std::string_view capability_identifier;
  std::string_view capability_description;
  std::span<const std::string_view> capability_windows;
  bool capability_local;
  std::span<const std::string_view> capability_permissions;
  std::span<const Asset> assets;
  // engine worker, main script, command interface, window interface, Vier gewinnt worker
  std::span<const std::string_view> script_hashes;
  std::span<const PageHashes> page_hashes;
};

// Defined in the generated source.
const Data& data();

} // namespace lt::generated
