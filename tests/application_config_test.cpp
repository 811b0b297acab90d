// The generated configuration against the page build it was made from (page/dist).
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "config/application_config.hpp"

namespace lt {
namespace {

namespace fs = std::filesystem;

// Builds the configuration on first use and shares it with every later test. A failed build throws
// its message, failing the test that asked.
const ApplicationConfig& config() {
  static const ApplicationConfig built = [] {
    Result<ApplicationConfig> result = build_application_config();
    if (!result)
      throw std::runtime_error(result.error());
    return std::move(*result);
  }();
  return built;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// SHA-256 gives 32 bytes, which EVP_EncodeBlock turns into 44 base64 characters plus a terminator,
// well inside the 64-byte buffer. The result is therefore 8 + 44 + 1 = 53 characters, the length
// the hash test checks.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char base64[64];
  int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), written) + "'";
}

// The asset whose file name starts with `prefix` ("index-") and ends with `suffix` (".js").
std::string asset_named(std::string_view prefix, std::string_view suffix) {
  // Each match is recorded and a second one is flagged. When nothing matches, the result is an
  // empty string.
  std::string found;
  for (const EmbeddedAsset& asset : config().assets.table) {
    std::string name = fs::path(asset.path).filename().string();
    if (name.starts_with(prefix) && name.ends_with(suffix)) {
      EXPECT_TRUE(found.empty()) << "two assets " << prefix << "*" << suffix;
      found = asset.path;
    }
  }
  return found;
}

TEST(EmbeddedAssets, EveryAssetDecompressesToTheBuiltFile) {
  const fs::path dist = LT_PAGE_DIST;
  // Built paths are made relative to dist and prefixed with "/", so dist/assets/index-x.js becomes
  // /assets/index-x.js, the form the asset table uses.
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(dist))
    if (entry.is_regular_file())
      built.insert("/" + fs::relative(entry.path(), dist).generic_string());
  // The build's manifest (dist/.vite/) says which files to embed and is not one of them.
  EXPECT_EQ(
      std::erase_if(built, [](const std::string& path) { return path.starts_with("/.vite/"); }),
      1u);

  // Each embedded path must give back the built file's bytes, and the two path sets must be equal,
  // so no file is missing and none is extra.
  std::set<std::string> embedded;
  for (const EmbeddedAsset& asset : config().assets.table) {
    embedded.insert(std::string(asset.path));
    std::optional<std::string> bytes = asset_bytes(config(), asset.path);
    ASSERT_TRUE(bytes) << asset.path;
    // substr(1) drops the leading "/". Otherwise the absolute path would replace dist when joined
    // instead of going under it.
    EXPECT_EQ(*bytes, read_file(dist / asset.path.substr(1))) << asset.path;
    // A file that does not compress may grow slightly when compressed, so the bound is the file's
    // size plus 16 rather than its size.
    EXPECT_LT(asset.brotli.size(), asset.size + 16) << asset.path;
  }
  EXPECT_EQ(embedded, built);
}

TEST(EmbeddedAssets, HoldsTheSevenFilesOfThePage) {
  // index.html is found by its fixed path. The six other files are found only by prefix and
  // suffix, because the middle of their names is not fixed here.
  EXPECT_TRUE(asset_bytes(config(), "/index.html"));
  for (auto [prefix, suffix] :
       std::vector<std::pair<std::string_view, std::string_view>>{{"index-", ".css"},
                                                                  {"index-", ".js"},
                                                                  {"engine.worker-", ".js"},
                                                                  {"opponent.worker-", ".js"},
                                                                  {"core-", ".js"},
                                                                  {"window-", ".js"}})
    EXPECT_TRUE(asset_named(prefix, suffix).starts_with("/assets/")) << prefix << suffix;
}

TEST(EmbeddedAssets, UnknownPathsHaveNoAsset) {
  // Lookup is exact. The root, an empty path, a path without the leading slash, a folder, a path
  // with "..", and a different case all find nothing.
  for (std::string_view path : {"/", "", "index.html", "/assets/", "/../index.html", "/INDEX.HTML"})
    EXPECT_FALSE(asset_bytes(config(), path)) << path;
}

TEST(EmbeddedAssets, ScriptHashesAreSha256OfTheServedScriptsInPolicyOrder) {
  // The hashes are kept in this fixed order rather than the table's order. Each one must be the
  // hash of the exact bytes asset_bytes serves.
  const std::vector<std::string_view> order = {"engine.worker-", "index-", "core-", "window-",
                                               "opponent.worker-"};
  ASSERT_EQ(config().assets.script_hashes.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::string path = asset_named(order[i], ".js");
    std::optional<std::string> served = asset_bytes(config(), path);
    ASSERT_TRUE(served) << order[i];
    const std::string& hash = config().assets.script_hashes[i];
    EXPECT_EQ(hash, sha256_source(*served)) << path;
    EXPECT_EQ(hash.size(), 53u) << hash;
  }
}

TEST(EmbeddedAssets, TheEntryPageHasNoInlineScript) {
  // The entry page has an empty list of inline hashes, and its script is loaded by src from
  // /assets, which the search below finds in the HTML.
  auto page = config().assets.page_hashes.find("/index.html");
  ASSERT_NE(page, config().assets.page_hashes.end());
  EXPECT_TRUE(page->second.empty());
  std::string html = *asset_bytes(config(), "/index.html");
  EXPECT_NE(html.find("<script type=\"module\" crossorigin src=\"./assets/index-"),
            std::string::npos);
}

TEST(ServedPolicy, IndexHtmlGetsSelfAndTheFiveScriptHashes) {
  const auto& h = config().assets.script_hashes;
  ASSERT_EQ(h.size(), 5u);
  // The configured policy has no script-src, so the served one appends a new script-src made of
  // 'self' and the five hashes in stored order.
  EXPECT_EQ(served_policy(config(), "/index.html"),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "worker-src 'self' blob:; script-src 'self' " +
                h[0] + " " + h[1] + " " + h[2] + " " + h[3] + " " + h[4]);
}

TEST(ServedPolicy, OnlyHtmlAssetsHaveOne) {
  EXPECT_FALSE(served_policy(config(), asset_named("index-", ".js")));
  EXPECT_FALSE(served_policy(config(), asset_named("index-", ".css")));
  EXPECT_FALSE(served_policy(config(), "/missing.html"));
}

TEST(ServedPolicy, AddsToAnExistingScriptSrcAndKeepsOthersAsConfigured) {
  struct Case {
    std::string configured;
    std::vector<std::string> scripts;
    std::vector<std::string> inline_hashes;
    std::string served;
  };
  // An existing script-src gets 'self' put first when it lacks it, and the script hashes and then
  // the page hashes are appended after its own sources. A doubled space after ";" is reduced to
  // one. With no hashes at all the policy is unchanged. A page hash alone still adds a script-src.
  const std::vector<Case> cases = {
      {"default-src 'self'; script-src 'unsafe-eval'",
       {"'h1'"},
       {},
       "default-src 'self'; script-src 'self' 'unsafe-eval' 'h1'"},
      {"script-src 'self' data:;  img-src *",
       {"'h1'"},
       {"'p1'"},
       "script-src 'self' data: 'h1' 'p1'; img-src *"},
      {"default-src 'self'", {}, {}, "default-src 'self'"},
      {"default-src 'self'", {}, {"'p1'"}, "default-src 'self'; script-src 'self' 'p1'"},
  };
  // The page must be in the asset table, since /missing.html gets no policy, but its bytes play no
  // part here, so its size is 0.
  static const unsigned char page[] = {0};
  for (const Case& c : cases) {
    ApplicationConfig made;
    made.content_security_policy = c.configured;
    made.assets.table.push_back({"/p.html", page, 0});
    made.assets.script_hashes = c.scripts;
    made.assets.page_hashes["/p.html"] = c.inline_hashes;
    EXPECT_EQ(served_policy(made, "/p.html"), c.served) << c.configured;
  }
}

TEST(Capability, TheLabelGlob) {
  struct Case {
    std::string_view pattern, label;
    bool matches;
  };
  // "*" matches any run of characters, including none, and everything else must match exactly,
  // case included. So "trell-*" takes "trell-" but not "Trell-1", and "ab*ba" refuses "aba"
  // because the prefix and suffix cannot share a character.
  for (const Case& c : std::vector<Case>{
           {"trell-*", "trell-7", true},
           {"trell-*", "trell-", true},
           {"trell-*", "trell-12-x", true},
           {"trell-*", "trell", false},
           {"trell-*", "trell7", false},
           {"trell-*", "xtrell-1", false},
           {"trell-*", "Trell-1", false},
           {"trell-*", "", false},
           {"*", "", true},
           {"a*b*c", "abc", true},
           {"a*b*c", "a-b-b-c", true},
           {"a*b*c", "ac", false},
           {"a*c", "ac", true},
           {"ab*ba", "aba", false},
           {"main", "main", true},
           {"main", "main2", false},
       })
    EXPECT_EQ(LabelGlob(c.pattern).matches(c.label), c.matches)
        << c.pattern << " on \"" << c.label << "\"";
}

TEST(Capability, PanelWindowsWithLocalPagesMaySubscribe) {
  const Capability& capability = config().capability;
  struct Case {
    std::string_view command, label;
    bool local, allowed;
  };
  // Only the event plugin's listen and unlisten are allowed, and only from a local page in a
  // window whose label matches trell-*. A remote page or any other command is refused.
  for (const Case& c : std::vector<Case>{
           {"plugin:event|listen", "trell-7", true, true},
           {"plugin:event|unlisten", "trell-1", true, true},
           {"plugin:event|listen", "trell-", true, true},
           {"plugin:event|listen", "trell", true, false},
           {"plugin:event|listen", "main", true, false},
           {"plugin:event|listen", "trell-7", false, false},
           {"plugin:window|set_position", "trell-7", true, false},
       }) {
    EXPECT_EQ(capability_allows(capability, c.command, c.label, c.local), c.allowed)
        << c.command << " " << c.label << " local=" << c.local;
    // The overload without a command is checked only for listen cases, and there it must give the
    // same answer as the form with the command.
    if (c.command == "plugin:event|listen") {
      EXPECT_EQ(capability_allows(capability, c.label, c.local), c.allowed) << c.label;
    }
  }
  EXPECT_EQ(capability.permissions.size(), 9u);
  EXPECT_EQ(capability.permissions[1], "core:event:default");
}

TEST(ApplicationConfig, IdentityAndBundleValues) {
  const ApplicationConfig& c = config();
  EXPECT_EQ(c.product_name, "lumatrellis");
  EXPECT_EQ(c.identifier, "de.quintabrook.lumatrellis");
  EXPECT_EQ(std::tie(c.version.major, c.version.minor, c.version.patch),
            std::make_tuple(0u, 4u, 2u));
  EXPECT_TRUE(c.version.pre_release.empty());
  EXPECT_TRUE(c.version.build.empty());
  EXPECT_EQ(c.package.name, "lumatrellis");
  EXPECT_EQ(c.package.authors, std::vector<std::string>{"quintabrook"});
  EXPECT_EQ(c.content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "worker-src 'self' blob:");
  EXPECT_EQ(c.content_security_policy.size(), 99u);
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
  EXPECT_EQ(c.minimum_macos_version, "10.13");
}

TEST(ApplicationConfig, WindowIconIsDecodedRgba) {
  const WindowIcon& icon = config().window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels are stored row by row at 4 bytes each, so (x, y) starts at (y × 32 + x) × 4. The whole
  // icon takes 32 × 32 × 4 = 4096 bytes, as checked above.
  auto pixel = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
  // The artwork: transparent rounded corners, the dark ground (#17140f) at the edge's middle.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  const unsigned char* ground = pixel(3, 16);
  EXPECT_EQ((std::vector<int>{ground[0], ground[1], ground[2], ground[3]}),
            (std::vector<int>{0x17, 0x14, 0x0f, 255}));
}

TEST(SemanticVersion, Parsing) {
  Result<SemanticVersion> full = parse_semantic_version("1.20.3-beta.1+sha.5");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->major, 1u);
  EXPECT_EQ(full->minor, 20u);
  EXPECT_EQ(full->patch, 3u);
  EXPECT_EQ(full->pre_release, "beta.1");
  EXPECT_EQ(full->build, "sha.5");
  // The refused cases are: missing or extra parts, a leading zero, a non-digit, an empty text
  // after "-" or "+", an empty part, a leading sign, and an empty pre-release identifier.
  for (std::string_view bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "1..3",
                               "-1.2.3", "1.2.3-a..b"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

TEST(ContentType, ByExtension) {
  // The type comes from the extension. A path with none, even one named "/js", gets
  // application/octet-stream.
  for (auto [path, type] : std::vector<std::pair<std::string_view, std::string_view>>{
           {"/index.html", "text/html; charset=utf-8"},
           {"/assets/index-x.js", "text/javascript; charset=utf-8"},
           {"/assets/index-x.css", "text/css; charset=utf-8"},
           {"/icons/a.png", "image/png"},
           {"/x.svg", "image/svg+xml"},
           {"/noextension", "application/octet-stream"},
           {"/js", "application/octet-stream"},
       })
    EXPECT_EQ(content_type(path), type) << path;
}

} // namespace
} // namespace lt
