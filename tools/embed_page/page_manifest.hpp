#pragma once
// Reading the page build's own list of what it wrote: dist/.vite/manifest.json, which vite writes
// with `build.manifest`. Each entry is a chunk of the build keyed by its source; it names its
// output file, its stylesheets and its assets (the workers among them) relative to dist/.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace embed {

struct PageManifest {
  // Every file the manifest names, relative to dist/ ("index.html", "assets/index-X.js"); the HTML
  // of each entry is named by its source.
  std::set<std::string> files;
  // The script of each named chunk by that name ("index" -> "assets/index-X.js").
  std::map<std::string, std::string> scripts;
};

// The manifest of a page build, relative to dist/.
inline const std::filesystem::path MANIFEST_PATH = ".vite/manifest.json";

// Reads dist/.vite/manifest.json and checks that every file it names is in dist/. Returns an error
// text on failure.
std::optional<std::string> read_page_manifest(const std::filesystem::path& dist, PageManifest& out);

} // namespace embed
