// Serving the embedded page: asset lookup, the policy of an HTML asset, content types.
#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

#include "config/application_config.hpp"

namespace lt {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Linear scan for an exact, case-sensitive path match.
const EmbeddedAsset* find_asset(const ApplicationConfig& config, std::string_view path) {
  const auto& table = config.assets.table;
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const EmbeddedAsset& asset) { return asset.path == path; });
  return it == table.end() ? nullptr : &*it;
}

std::string_view trim(std::string_view text) {
  const char* space = " \t\r\n";
  std::size_t first = text.find_first_not_of(space);
  // Text that is all white space yields an empty view.
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::vector<std::string> split_sources(std::string_view directive) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < directive.size()) {
    std::size_t start = directive.find_first_not_of(" \t", at);
    if (start == std::string_view::npos)
      break;
    // Only spaces and tabs separate sources; at the end `end` is npos and the rest is taken.
    std::size_t end = directive.find_first_of(" \t", start);
    words.emplace_back(directive.substr(start, end - start));
    at = end == std::string_view::npos ? directive.size() : end;
  }
  return words;
}

} // namespace

std::optional<std::string> asset_bytes(const ApplicationConfig& config, std::string_view path) {
  const EmbeddedAsset* asset = find_asset(config, path);
  if (!asset)
    return std::nullopt;
  // The output buffer is the recorded uncompressed size; on return `size` holds the number of
  // bytes written.
  std::string bytes(asset->size, '\0');
  std::size_t size = bytes.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(
      asset->brotli.size(), asset->brotli.data(), &size, reinterpret_cast<uint8_t*>(bytes.data()));
  // The table is made at build time from the same bytes: a mismatch is a broken executable.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset->size)
    return std::nullopt;
  return bytes;
}

std::optional<std::string> served_policy(const ApplicationConfig& config, std::string_view path) {
  // Only paths that end in ".html" and are in the table get a policy.
  if (!ends_with(path, ".html") || !find_asset(config, path))
    return std::nullopt;

  // The global script hashes come first, then the page's own.
  std::vector<std::string> hashes = config.assets.script_hashes;
  if (auto page = config.assets.page_hashes.find(path); page != config.assets.page_hashes.end())
    hashes.insert(hashes.end(), page->second.begin(), page->second.end());

  // Directives as (name, sources), in their configured order.
  std::vector<std::pair<std::string, std::vector<std::string>>> directives;
  std::string_view policy = config.content_security_policy;
  // Running to `start <= size` keeps a last directive with no ';' after it, and empty pieces such
  // as in "a;;b" are skipped; "default-src 'self'; img-src data:" gives ("default-src", ['self'])
  // then ("img-src", [data:]).
  for (std::size_t start = 0; start <= policy.size();) {
    // min turns npos into the end of the policy.
    std::size_t semicolon = std::min(policy.find(';', start), policy.size());
    std::vector<std::string> words = split_sources(trim(policy.substr(start, semicolon - start)));
    if (!words.empty())
      directives.emplace_back(words.front(),
                              std::vector<std::string>(words.begin() + 1, words.end()));
    start = semicolon + 1;
  }

  // With no hashes the directives pass through unchanged, apart from spacing.
  if (!hashes.empty()) {
    auto script = std::find_if(directives.begin(), directives.end(),
                               [](const auto& d) { return d.first == "script-src"; });
    if (script == directives.end()) {
      // A missing script-src is added after all configured directives.
      directives.emplace_back("script-src", std::vector<std::string>{});
      script = directives.end() - 1;
    }
    auto& sources = script->second;
    // 'self' is put first only when the directive lacks it, so it is never doubled.
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
      sources.insert(sources.begin(), "'self'");
    sources.insert(sources.end(), hashes.begin(), hashes.end());
  }

  std::string out;
  for (const auto& [name, sources] : directives) {
    // Directives are joined with "; " and sources with single spaces, so the configured white
    // space is not kept.
    if (!out.empty())
      out += "; ";
    out += name;
    for (const std::string& source : sources)
      out += " " + source;
  }
  return out;
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> TYPES{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Extensions are compared case-sensitively, so "/A.HTML" falls to application/octet-stream.
  for (const auto& [extension, type] : TYPES)
    if (ends_with(path, extension))
      return type;
  return "application/octet-stream";
}

} // namespace lt
