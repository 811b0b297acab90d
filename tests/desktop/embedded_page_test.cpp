// The embedded page in the real GTK shell: served from the generated asset table under its
// content security policy (with the script hashes), it talks to the host over the bridge.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "config/page_source.hpp"
#include "shell_harness.hpp"

namespace lt {
namespace {

using test::probe_window;
using test::ShellHarness;

nlohmann::json window_state(std::string game, bool onboarding) {
  return {{"sessionId", "s-1"},      {"reason", "lastAction"}, {"openedAt", 1700000000000},
          {"turnsToday", 3},         {"openedToday", 5},       {"longestTurnSec", 95},
          {"shortestTurnSec", 12},   {"keysReady", false},     {"game", std::move(game)},
          {"onboarding", onboarding}};
}

TEST(EmbeddedPage, LoadsUnderItsPolicyAndStartsAGameThroughTheHost) {
  Result<ApplicationConfig> config = build_application_config();
  ASSERT_TRUE(config) << config.error();
  ShellHarness h(page_source(*config));
  ASSERT_TRUE(h.ok()) << h.error();

  std::vector<std::string> calls;
  nlohmann::json stored;
  std::thread screenshot;
  h.command = [&](Window&, const std::string& name,
                  const nlohmann::json& args) -> std::optional<CommandAnswer> {
    calls.push_back(name);
    if (name == "window_state")
      return CommandAnswer(window_state("2048", true));
    if (name == "game_load")
      return CommandAnswer(nlohmann::json(nullptr));
    if (name == "game_reset" && stored.is_null()) {
      stored = args;
      // Let the page draw, take a picture of the display, then end.
      screenshot = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::filesystem::create_directories(LT_ARTIFACTS_DIR);
        test::run_tool(
            {"import", "-window", "root", std::string(LT_ARTIFACTS_DIR) + "/embedded-page.png"});
        h.shell().run_on_main([&] { h.finish(); });
      });
      return CommandAnswer(nlohmann::json(nullptr));
    }
    return CommandAnswer(nlohmann::json(nullptr));
  };
  int code = h.run([](Shell& s) {
    WindowSettings w = probe_window("trell-1");
    ASSERT_TRUE(s.create_window(w));
  });
  if (screenshot.joinable())
    screenshot.join();
  EXPECT_EQ(code, 0);

  // The main script and the on-demand command module ran: the page asked for its state, then
  // the game asked for its stored state and stored a fresh one with its summary.
  ASSERT_FALSE(calls.empty()) << "the page never called the host (blocked by its policy?)";
  EXPECT_EQ(calls.front(), "window_state");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "game_load"), calls.end());
  EXPECT_EQ(stored.value("id", ""), "2048");
  EXPECT_TRUE(stored["state"]["summary"].is_string()) << stored.dump();
}

// The two opponent workers as the games will start them: module workers from the page's own
// assets under the entry page's policy (worker-src 'self' blob:, Content-Type under nosniff).
TEST(EmbeddedPage, OpponentWorkersStartAsModuleWorkersAndAnswerTheEnvelope) {
  Result<ApplicationConfig> config = build_application_config();
  ASSERT_TRUE(config) << config.error();
  std::vector<std::string> workers;
  for (const EmbeddedAsset& asset : config->assets.table)
    if (asset.path.find(".worker-") != std::string_view::npos)
      workers.emplace_back(asset.path);
  ASSERT_EQ(workers.size(), 2u);

  // A probe entry page beside the real assets, served with the real entry page's policy.
  std::string probe_js = "const names = " + nlohmann::json(workers).dump() + R"JS(;
const ask = (name) => new Promise((resolve) => {
  let worker;
  try { worker = new Worker('.' + name, { type: 'module' }); }
  catch (e) { resolve({ name, error: String(e) }); return; }
  worker.onmessage = (event) => resolve({ name, reply: event.data });
  worker.onerror = (event) => resolve({ name, error: event.message || 'error' });
  worker.postMessage({ nr: 3, frage: { brett: [], stufe: 1 } });
});
Promise.all(names.map(ask)).then((data) =>
  window.__lumatrellis.invoke('report', { kind: 'workers', data }));
)JS";
  PageSource real = page_source(*config);
  PageSource page;
  page.allows = real.allows;
  page.asset = [&](const std::string& path) -> std::optional<PageAsset> {
    if (path == "/probe.html")
      return PageAsset{"<!doctype html><script type=\"module\" src=\"./assets/probe.js\"></script>",
                       "text/html; charset=utf-8", served_policy(*config, "/index.html")};
    if (path == "/assets/probe.js")
      return PageAsset{probe_js, "text/javascript; charset=utf-8", std::nullopt};
    return real.asset(path);
  };
  ShellHarness h(std::move(page));
  ASSERT_TRUE(h.ok()) << h.error();
  nlohmann::json replies;
  h.on_report = [&](const test::Report& r) {
    if (r.kind == "workers") {
      replies = r.data;
      h.finish();
    }
  };
  EXPECT_EQ(h.run([](Shell& s) {
    WindowSettings w = probe_window("trell-1");
    w.page = "probe.html";
    ASSERT_TRUE(s.create_window(w));
  }),
            0);
  ASSERT_TRUE(replies.is_array()) << "the probe never reported";
  for (const auto& reply : replies)
    EXPECT_EQ(reply.value("reply", nlohmann::json()),
              nlohmann::json::parse(R"({"nr":3,"antwort":null})"))
        << reply.dump();
}

} // namespace
} // namespace lt
