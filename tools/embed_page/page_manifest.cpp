/*
 * Parses the vite manifest JSON into a PageManifest. Each chunk adds its output file, its css and
 * assets lists, and for an HTML entry its source name to the file set, each checked to stay inside
 * dist/. A .js chunk with a name also maps that name to its file, and a second, different file
 * under the same name is rejected. JSON errors are reported together with the chunk being read,
 * and at the end every named file must exist as a regular file.
 */
#include "page_manifest.hpp"

#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace embed {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A name of the manifest must stay inside dist/: relative, without "..".
bool inside(const std::string& name) {
  fs::path path(name);
  if (name.empty() || path.is_absolute())
    return false;
  // Any ".." component is refused, even one like assets/../x that would stay inside dist/.
  for (const fs::path& part : path)
    if (part == "..")
      return false;
  return true;
}

std::vector<std::string> names(const json& entry, const char* key) {
  if (!entry.contains(key))
    return {};
  // A key whose value is not an array of strings throws json::exception, which read_page_manifest
  // catches.
  return entry.at(key).get<std::vector<std::string>>();
}

} // namespace

std::optional<std::string> read_page_manifest(const fs::path& dist, PageManifest& out) {
  const fs::path file = dist / MANIFEST_PATH;
  std::ifstream in(file);
  if (!in)
    return file.string() + " is missing: build the page again (make page), with build.manifest "
                           "on in page/vite.config.ts";
  json manifest;
  std::string chunk; // the entry being read, for the error text
  try {
    manifest = json::parse(in);
    if (!manifest.is_object())
      return file.string() + ": not an object of chunks";
    for (const auto& [key, entry] : manifest.items()) {
      chunk = key;
      std::string script = entry.at("file").get<std::string>();
      std::vector<std::string> named = {script};
      for (const char* list : {"css", "assets"})
        for (std::string& name : names(entry, list))
          named.push_back(std::move(name));
      // An HTML entry is written under its source's name beside the scripts.
      std::string source = entry.value("src", key);
      if (entry.value("isEntry", false) && ends_with(source, ".html"))
        named.push_back(source);
      for (const std::string& name : named) {
        if (!inside(name))
          return file.string() + " names " + name + ", which is outside " + dist.string();
        out.files.insert(name);
      }
      if (ends_with(script, ".js") && entry.contains("name")) {
        std::string name = entry.at("name").get<std::string>();
        auto [at, added] = out.scripts.emplace(name, script);
        // The same name repeated with the same file is accepted.
        if (!added && at->second != script)
          return file.string() + " names two scripts " + name + ": " + at->second + " and " +
                 script;
      }
    }
  } catch (const json::exception& e) {
    return file.string() + ": " + (chunk.empty() ? "" : "chunk " + chunk + ": ") + e.what();
  }
  for (const std::string& name : out.files) {
    std::error_code error;
    // The error code is not examined, so a path that cannot be checked counts as missing.
    if (!fs::is_regular_file(dist / name, error))
      return (dist / name).string() + " is missing, though " + MANIFEST_PATH.string() +
             " names it: build the page again (make page)";
  }
  return std::nullopt;
}

} // namespace embed
