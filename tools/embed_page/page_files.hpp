#pragma once
// Reading the page build (page/dist) as its manifest lists it: every file with its served path,
// its brotli form and, for scripts, the hash source of the content security policy.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace embed {

struct PageFile {
  std::string path;   // "/index.html", "/assets/index-XXXXXXXX.js"
  std::string bytes;  // the file as built
  std::string brotli; // the same bytes compressed
};

struct PageBuild {
  std::vector<PageFile> files; // sorted by path
  // engine worker, main script, command interface, window interface, Vier gewinnt worker
  std::vector<std::string> script_hashes;
  // per HTML file: the hash sources of its inline scripts
  std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;
};

// "'sha256-" + standard Base64 of the SHA-256 digest + "'".
std::string hash_source(const std::string& bytes);

// Hash sources of the scripts written inline in an HTML text (those without a src attribute).
std::vector<std::string> inline_script_hashes(const std::string& html);

// Reads and checks dist/: exactly the files its manifest names (dist/.vite/ itself is never
// embedded), the five scripts of the policy among them. Returns an error text on failure.
std::optional<std::string> read_page_build(const std::filesystem::path& dist, PageBuild& out);

} // namespace embed
