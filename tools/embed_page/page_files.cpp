/*
 * Loads the page build from dist/ into a PageBuild for embedding. read_page_build first reads the
 * manifest, then walks dist/ and rejects any file the manifest omits, skipping the manifest's own
 * directory. It also requires the five named scripts. Each manifest file, in sorted path order, is
 * read, brotli-compressed and recorded under its path with a leading slash. A .js file gets its
 * SHA-256 hash source in the slot of its script name, and an .html file gets the hashes of its
 * inline scripts.
 */
#include "page_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "page_manifest.hpp"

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
  // The buffer is the encoder's worst-case size plus slack; BrotliEncoderCompress writes the
  // length it actually used back into size.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  size_t size = out.size();
  // Failure returns an empty string, which the caller treats as an error only when the input was
  // not empty.
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return {};
  out.resize(size);
  return out;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The five scripts of the page by their chunk names in the page build's manifest, in the order of
// the policy's hash list.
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
  // Base64 of the 32 digest bytes takes 4 * 11 = 44 characters plus the terminator EVP_EncodeBlock
  // writes; the returned length leaves that terminator out.
  unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  // Tags are matched in a lowercased copy of the same length, so offsets found there cut the
  // script body from the original html with its case kept.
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
    // A script counts as inline only when no src= follows a space, tab or newline inside its
    // opening tag; for example, <script type=module src=x.js> is skipped.
    if (tag.find(" src=") == std::string::npos && tag.find("\tsrc=") == std::string::npos &&
        tag.find("\nsrc=") == std::string::npos)
      hashes.push_back(hash_source(html.substr(tag_end + 1, close - tag_end - 1)));
    // The search resumes at the closing tag, so the text of a script body is never taken as a new
    // tag.
    at = close;
  }
  return hashes;
}

std::optional<std::string> read_page_build(const std::filesystem::path& dist, PageBuild& out) {
  namespace fs = std::filesystem;
  PageManifest manifest;
  if (auto failed = read_page_manifest(dist, manifest))
    return failed;

  // A file the manifest does not name would be served without the policy knowing it, or left
  // out of a page that loads it: either way the build is not the one the manifest describes.
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(dist, error);
       entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    fs::path relative = fs::relative(entry->path(), dist);
    // A relative path equal to .vite is the manifest's directory; recursion into it is switched
    // off, so none of its contents are checked.
    if (relative == MANIFEST_PATH.parent_path()) {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_directory() && !manifest.files.count(relative.generic_string()))
      return entry->path().string() + " is not in the page build's manifest (" +
             MANIFEST_PATH.string() + "): build the page again (make page)";
  }
  if (error)
    return "cannot list " + dist.string() + ": " + error.message();

  for (const char* name : SCRIPT_NAMES)
    if (!manifest.scripts.count(name))
      return std::string("the page build has no script ") + name;
  // Slots follow the order of SCRIPT_NAMES, so each hash lands at a fixed index whatever order the
  // files come in.
  out.script_hashes.resize(SCRIPT_NAMES.size());
  for (const std::string& name : manifest.files) { // sorted: the table is in path order
    std::string path = "/" + name;
    std::optional<std::string> bytes = read_file(dist / name);
    if (!bytes)
      return "cannot read " + (dist / name).string();
    std::string brotli = compress(*bytes);
    if (brotli.empty() && !bytes->empty())
      return "brotli failed on " + path;

    if (ends_with(path, ".js")) {
      auto kind = std::find_if(SCRIPT_NAMES.begin(), SCRIPT_NAMES.end(), [&](const char* script) {
        // at cannot throw here, because every name in SCRIPT_NAMES was confirmed present above.
        return manifest.scripts.at(script) == name;
      });
      if (kind == SCRIPT_NAMES.end())
        return "unexpected script " + path +
               ": the policy lists exactly the engine worker, the main script, the command and "
               "window interfaces and the Vier gewinnt worker";
      // The distance from the start of SCRIPT_NAMES gives the slot; for example, "core" goes to
      // index 2.
      out.script_hashes[kind - SCRIPT_NAMES.begin()] = hash_source(*bytes);
    }
    if (ends_with(path, ".html"))
      out.page_hashes.emplace_back(path, inline_script_hashes(*bytes));
    out.files.push_back({path, std::move(*bytes), std::move(brotli)});
  }
  return std::nullopt;
}

} // namespace embed
