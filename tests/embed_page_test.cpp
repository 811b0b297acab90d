// The build-time generator of the embedded page, run on small page builds made here.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One generator run as the tests see it. `status` is the raw value from `std::system` and is only
// ever compared with zero. `source` is empty when no out.cpp exists.
struct Outcome {
  int status = -1;
  std::string output; // standard error of the generator
  std::string source; // the generated file, when written
};

class EmbedPage : public ::testing::Test {
public:
  // Each test gets a fresh temporary directory. It holds a copy of the configuration and a dist/
  // with index.html, five scripts, one stylesheet and a manifest that names exactly those files.
  // `mkdtemp` rewrites the X's in `pattern` in place, so `pattern` then holds the real directory
  // name.
  void SetUp() override {
    char pattern[] = "/tmp/lt-embed-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The copy lets a case edit the configuration without touching the one under LT_CONFIG_DIR.
    fs::copy(LT_CONFIG_DIR, dir_ / "config", fs::copy_options::recursive);
    fs::create_directories(dir_ / "dist" / "assets");
    write("index.html", "<!doctype html><script type=\"module\" src=\"./assets/index-A.js\">"
                        "</script>");
    // Every script's text is "// " plus its own name, so no two scripts share a hash.
    for (const char* name :
         {"engine.worker-A.js", "index-A.js", "core-A.js", "window-A.js", "opponent.worker-A.js"})
      write(std::string("assets/") + name, std::string("// ") + name);
    write("assets/index-A.css", "body {}");
    // As vite writes it: the entry with its stylesheet and workers, two loaded on demand, the
    // workers as chunks of their own.
    manifest_ = json::parse(R"({
      "index.html": {"file": "assets/index-A.js", "name": "index", "src": "index.html",
                     "isEntry": true, "dynamicImports": ["src/bridge/core.ts", "src/bridge/window.ts"],
                     "css": ["assets/index-A.css"],
                     "assets": ["assets/engine.worker-A.js", "assets/opponent.worker-A.js"]},
      "src/bridge/core.ts": {"file": "assets/core-A.js", "name": "core", "src": "src/bridge/core.ts",
                             "isDynamicEntry": true, "imports": ["index.html"]},
      "src/bridge/window.ts": {"file": "assets/window-A.js", "name": "window",
                               "src": "src/bridge/window.ts", "isDynamicEntry": true,
                               "imports": ["src/bridge/core.ts", "index.html"]},
      "_worker_assets/engine.worker-A.js": {"file": "assets/engine.worker-A.js",
                                            "name": "engine.worker", "isWorker": true},
      "_worker_assets/opponent.worker-A.js": {"file": "assets/opponent.worker-A.js",
                                              "name": "opponent.worker", "isWorker": true}
    })");
  }
  // Removes the whole directory, including out.cpp. The refusal test calls this itself, with
  // `SetUp`, between its cases.
  void TearDown() override { fs::remove_all(dir_); }

  // The path is relative to dist/. Its folder must already exist: assets/ is made in `SetUp`, and
  // .vite/ in `run`.
  void write(const std::string& path, const std::string& text) {
    std::ofstream(dir_ / "dist" / path, std::ios::binary) << text;
  }

  // Runs the generator on dist/ with the manifest as it stands (none when it is null).
  Outcome run() {
    // Clearing .vite/ first means a null manifest really leaves none on disk, and an edited
    // manifest replaces the old one.
    fs::remove_all(dir_ / "dist/.vite");
    if (!manifest_.is_null()) {
      fs::create_directories(dir_ / "dist/.vite");
      write(".vite/manifest.json", manifest_.dump(2));
    }
    Outcome result;
    // The arguments are dist/, config/ and the output file, in that order. The shell sends the
    // generator's standard error to err.txt.
    std::string command = std::string(LT_EMBED_PAGE) + " " + (dir_ / "dist").string() + " " +
                          (dir_ / "config").string() + " " + (dir_ / "out.cpp").string() + " 2>" +
                          (dir_ / "err.txt").string();
    result.status = std::system(command.c_str());
    result.output = read(dir_ / "err.txt");
    // out.cpp is removed only by `TearDown`. Within one test it therefore stays from one run to
    // the next.
    result.source = read(dir_ / "out.cpp");
    return result;
  }

  // A file that does not exist reads as an empty string, because inserting a buffer that yields
  // nothing leaves the stream empty.
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  json manifest_;
};

TEST_F(EmbedPage, WritesTheTableWithTheFiveScriptHashesInPolicyOrder) {
  Outcome r = run();
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* path :
       {"/index.html", "/assets/index-A.css", "/assets/index-A.js", "/assets/opponent.worker-A.js"})
    EXPECT_NE(r.source.find("{\"" + std::string(path) + "\"sv, asset_"), std::string::npos) << path;
  // No entry anywhere in the output may mention the manifest folder.
  EXPECT_EQ(r.source.find(".vite"), std::string::npos) << "the manifest itself is not embedded";
  // SHA-256 of each fixture script ("// engine.worker-A.js", ...), in the policy's order.
  EXPECT_NE(r.source.find("const std::string_view script_hashes[] = {\n"
                          "  \"'sha256-9Yq/4sK62la4IHG6kLPGo/hCDHm78QZwwVFayQn8zeg='\"sv,\n"
                          "  \"'sha256-ZLGHCNncvyIswI5AjXNztoqYTjEYE53J7GxpzzVbdGA='\"sv,\n"
                          "  \"'sha256-2CUOGDV0McJQbhRwK0pBliUaset1O5gzkk2a79jP/cQ='\"sv,\n"
                          "  \"'sha256-dLTWVyEDLbdlXwdBTU61pUr8OaeCOxAAhNrK/EBMwbM='\"sv,\n"
                          "  \"'sha256-r/eUQbTduPbThfGUk1RPOgH1S1ez4DJqlQO6+qeS0C8='\"sv,\n};"),
            std::string::npos)
      << r.source.substr(0, 2000);
  // The entry page's only script is loaded by src, so its list of inline hashes is empty.
  EXPECT_NE(r.source.find("const PageHashes page_hashes[] = {\n  {\"/index.html\"sv, {}},"),
            std::string::npos)
      << "the entry page has no inline script";
}

TEST_F(EmbedPage, HashesAnInlineScriptOfAnHtmlFile) {
  // The upper-case tag checks that script tags are found whatever their case. The module script
  // with a src adds no inline hash.
  write("index.html", "<!doctype html><SCRIPT>alert(1)</SCRIPT>"
                      "<script type=\"module\" src=\"./assets/index-A.js\"></script>");
  Outcome r = run();
  ASSERT_EQ(r.status, 0) << r.output;
  // echo -n 'alert(1)' | openssl dgst -sha256 -binary | base64
  EXPECT_NE(r.source.find("'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"),
            std::string::npos);
}

TEST_F(EmbedPage, RefusesAPageBuildThatIsNotTheExpectedOne) {
  struct Case {
    const char* what;
    std::function<void(EmbedPage&)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a missing worker",
       [](EmbedPage& t) {
         // The worker is taken out of dist/ and the manifest alike. The build therefore agrees
         // with itself, and only the policy's demand for the worker can fail.
         fs::remove(t.dir_ / "dist/assets/opponent.worker-A.js");
         t.manifest_.erase("_worker_assets/opponent.worker-A.js");
         t.manifest_["index.html"]["assets"] = {"assets/engine.worker-A.js"};
       },
       "the page build has no script opponent.worker"},
      {"a script the policy does not list",
       [](EmbedPage& t) {
         // The chunk is both built and named in the manifest, so only the policy can reject it.
         t.write("assets/chunk-B.js", "x");
         t.manifest_["_chunk-B.js"] = {{"file", "assets/chunk-B.js"}, {"name", "chunk"}};
       },
       "unexpected script /assets/chunk-B.js"},
      {"two main scripts",
       [](EmbedPage& t) {
         // A second chunk with the name "index" gives the policy two candidates for its main
         // script.
         t.write("assets/index-B.js", "x");
         t.manifest_["_index-B.js"] = {{"file", "assets/index-B.js"}, {"name", "index"}};
       },
       "names two scripts index"},
      {"no entry page", [](EmbedPage& t) { fs::remove(t.dir_ / "dist/index.html"); },
       "dist/index.html is missing"},
      {"no manifest", [](EmbedPage& t) { t.manifest_ = nullptr; },
       "dist/.vite/manifest.json is missing"},
      {"a manifest that names a file not built",
       [](EmbedPage& t) { fs::remove(t.dir_ / "dist/assets/index-A.css"); },
       "dist/assets/index-A.css is missing"},
      {"a file the manifest does not name (stale or copied in)",
       [](EmbedPage& t) { t.write("assets/old-B.css", "x"); },
       "dist/assets/old-B.css is not in the page build's manifest"},
      {"a manifest that names a file outside dist",
       [](EmbedPage& t) { t.manifest_["index.html"]["assets"].push_back("../config/app.json"); },
       "names ../config/app.json, which is outside"},
      {"a manifest that is no object of chunks", [](EmbedPage& t) { t.manifest_ = json::array(); },
       "manifest.json: not an object of chunks"},
      {"a chunk without its file",
       [](EmbedPage& t) { t.manifest_["src/bridge/core.ts"].erase("file"); },
       "manifest.json: chunk src/bridge/core.ts: [json.exception"},
      {"a window icon of another size",
       [](EmbedPage& t) {
         fs::copy_file(t.dir_ / "config/icons/128x128.png", t.dir_ / "config/icons/32x32.png",
                       fs::copy_options::overwrite_existing);
       },
       "the window icon must be 32x32, not 128x128"},
      {"a configuration without its policy",
       [](EmbedPage& t) {
         // This overwrites app.json so that it keeps only the icon, without the policy.
         std::ofstream(t.dir_ / "config/app.json") << R"({"windowIcon": "icons/32x32.png"})";
       },
       "config/"},
  };
  // Tearing down and setting up again stops one case's change from leaking into the next. It also
  // removes any out.cpp left by the case before.
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.change(*this);
    Outcome r = run();
    EXPECT_NE(r.status, 0) << c.what;
    // Each message is matched as a substring of standard error, so a case only needs to give a
    // telling fragment.
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
    // A refused build must write no output file at all.
    EXPECT_TRUE(r.source.empty()) << c.what;
  }
}

TEST_F(EmbedPage, LeavesAnUnchangedOutputUntouched) {
  ASSERT_EQ(run().status, 0);
  auto first = fs::last_write_time(dir_ / "out.cpp");
  // The output's time is set an hour back. A rewrite is then visible even when both runs fall
  // within one tick of the file system's clock.
  fs::last_write_time(dir_ / "out.cpp", first - std::chrono::hours(1));
  ASSERT_EQ(run().status, 0);
  // The input is unchanged, so the generator must not write the file again and the backdated time
  // stays.
  EXPECT_EQ(fs::last_write_time(dir_ / "out.cpp"), first - std::chrono::hours(1));
  write("assets/core-A.js", "// changed");
  ASSERT_EQ(run().status, 0);
  // A changed script changes the output, so the file is rewritten and its time moves past the
  // backdated one.
  EXPECT_GT(fs::last_write_time(dir_ / "out.cpp"), first - std::chrono::hours(1));
}

} // namespace
