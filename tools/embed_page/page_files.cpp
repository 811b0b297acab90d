#include "page_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace embed {
namespace {

std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// Highest quality and a fixed window: the output depends on nothing but the input, so the
// same page build always gives the same executable.
std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return {};
  out.resize(size);
  return out;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The five scripts of the page by the name the build gives them ("<name>-<hash>.js"), in the
// order of the policy's hash list.
constexpr std::array<const char*, 5> SCRIPT_NAMES = {"engine.worker", "index", "core", "window",
                                                     "opponent.worker"};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

} // namespace

std::string hash_source(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  const std::string text = lower(html);
  size_t at = 0;
  while ((at = text.find("<script", at)) != std::string::npos) {
    size_t tag_end = text.find('>', at);
    if (tag_end == std::string::npos)
      break;
    size_t close = text.find("</script", tag_end);
    if (close == std::string::npos)
      break;
    std::string tag = text.substr(at, tag_end - at);
    if (tag.find(" src=") == std::string::npos && tag.find("\tsrc=") == std::string::npos &&
        tag.find("\nsrc=") == std::string::npos)
      hashes.push_back(hash_source(html.substr(tag_end + 1, close - tag_end - 1)));
    at = close;
  }
  return hashes;
}

std::optional<std::string> read_page_build(const std::filesystem::path& dist, PageBuild& out) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(dist / "index.html", error))
    return "page/dist/index.html is missing: build the page first (make page)";

  std::array<std::optional<std::string>, SCRIPT_NAMES.size()> scripts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist, error)) {
    if (!entry.is_regular_file())
      continue;
    std::string path = "/" + std::filesystem::relative(entry.path(), dist).generic_string();
    std::optional<std::string> bytes = read_file(entry.path());
    if (!bytes)
      return "cannot read " + entry.path().string();
    std::string brotli = compress(*bytes);
    if (brotli.empty() && !bytes->empty())
      return "brotli failed on " + path;

    if (ends_with(path, ".js")) {
      std::string name = entry.path().filename().string();
      auto kind = std::find_if(SCRIPT_NAMES.begin(), SCRIPT_NAMES.end(), [&](const char* base) {
        return starts_with(name, std::string(base) + "-");
      });
      if (kind == SCRIPT_NAMES.end() || !starts_with(path, "/assets/"))
        return "unexpected script " + path +
               ": the policy lists exactly the engine worker, the main script, the command and "
               "window interfaces and the Vier gewinnt worker";
      auto& slot = scripts[kind - SCRIPT_NAMES.begin()];
      if (slot)
        return "two scripts named " + std::string(*kind) + ": " + *slot + " and " + path;
      slot = path;
      out.script_hashes.resize(SCRIPT_NAMES.size());
      out.script_hashes[kind - SCRIPT_NAMES.begin()] = hash_source(*bytes);
    }
    if (ends_with(path, ".html"))
      out.page_hashes.emplace_back(path, inline_script_hashes(*bytes));
    out.files.push_back({path, std::move(*bytes), std::move(brotli)});
  }
  if (error)
    return "cannot list " + dist.string() + ": " + error.message();
  for (size_t i = 0; i < scripts.size(); ++i)
    if (!scripts[i])
      return std::string("the page build has no script ") + SCRIPT_NAMES[i] + "-*.js";

  std::sort(out.files.begin(), out.files.end(),
            [](const PageFile& a, const PageFile& b) { return a.path < b.path; });
  std::sort(out.page_hashes.begin(), out.page_hashes.end());
  return std::nullopt;
}

} // namespace embed
