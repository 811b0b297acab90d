// A panel closes and the next one opens in the same main-loop turn, taking the closed panel's web
// view while the closed page still posts from its worker: nothing the closed page sends acts for
// the new panel. The new session's trailing gate stays, and the stored game stays the last one
// the closed panel stored while it was open.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../temp_dir.hpp"
#include "app/page_commands.hpp"
#include "domain/app_handle.hpp"
#include "domain/core.hpp"
#include "domain/panel_registry.hpp"
#include "domain/store.hpp"
#include "panels/panel_handle.hpp"
#include "panels/panel_window.hpp"
#include "shell_harness.hpp"

namespace lt {
namespace {

using test::Report;
using test::ShellHarness;
using test::TempDir;

const char* PAGE_HTML = R"(<!doctype html>
<html><head><meta charset="utf-8"><script type="module" src="/assets/page.js"></script></head>
<body style="margin:0;background:#0a0a0a"></body></html>)";

// The first panel's page stores a 2048 move for every message of its worker, which posts one
// every millisecond; every page says it is ready.
const char* PAGE_JS = R"JS(
const b = window.__lumatrellis;
if (b.label === 'trell-1') {
  const worker = new Worker('/assets/worker.js', { type: 'module' });
  worker.onmessage = (e) => {
    b.invoke('game_apply', { id: '2048', state: { from: b.label, n: e.data } }).catch(() => {});
  };
}
(async () => {
  await b.invoke('plugin:event|ready', {});
  await b.invoke('report', { kind: 'ready', data: null });
})();
)JS";

const char* WORKER_JS = R"JS(
let n = 0;
setInterval(() => postMessage(++n), 1);
)JS";

PageSource worker_page() {
  PageSource page;
  page.asset = [](const std::string& path) -> std::optional<PageAsset> {
    const char* csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";
    if (path == "/index.html")
      return PageAsset{PAGE_HTML, "text/html; charset=utf-8", csp};
    if (path == "/assets/page.js")
      return PageAsset{PAGE_JS, "text/javascript; charset=utf-8", std::nullopt};
    if (path == "/assets/worker.js")
      return PageAsset{WORKER_JS, "text/javascript; charset=utf-8", std::nullopt};
    return std::nullopt;
  };
  page.allows = [](const std::string&, const std::string& label, bool local) {
    return local && label.rfind("trell-", 0) == 0;
  };
  return page;
}

void add_session(Core& core, const std::string& id, const std::string& label, Gate gate) {
  Session s;
  s.id = id;
  s.armed = true;
  s.gate = gate;
  core.sessions.lock()->emplace(id, s);
  core.label_by_session.lock()->emplace(id, label);
  core.session_by_label.lock()->emplace(label, id);
}

TEST(ClosedPageMessages, NeverActForThePanelThatTookItsView) {
  ShellHarness h(worker_page());
  ASSERT_TRUE(h.ok()) << h.error();
  TempDir dir;
  AppHandle app(h.shell());
  Persisted store;
  store.active_game = "2048";
  store.onboarded = true;
  app.manage(std::make_shared<Core>(dir / "state.json", store, dir.path()));
  Core& core = *app.core();
  // s1's panel is up for good; s2's turn has ended: its next counted move closes its gate.
  add_session(core, "s1", "trell-1", Gate::Manual);
  add_session(core, "s2", "trell-2", Gate::Trailing);

  const auto open = [&](const std::string& label) {
    ASSERT_TRUE(create_panel(app, core, label));
    app.panels().get(label)->panel_order_front_regardless();
  };
  int applied_by_first = 0;
  bool switched = false;
  nlohmann::json stored_at_close;
  h.command = [&](Window& caller, const std::string& name,
                  const nlohmann::json& args) -> std::optional<CommandAnswer> {
    std::optional<CommandAnswer> answer = dispatch_command(app, caller, name, args);
    if (name != "game_apply" || caller.label() != "trell-1" || ++applied_by_first != 20)
      return answer;
    // The worker is busy: s1 ends and s2's panel opens in one turn of the main loop.
    h.shell().run_on_main([&] {
      switched = true;
      close_session_panel(app, core, "s1");
      stored_at_close = store_snapshot(core).games["2048"];
      open("trell-2");
    });
    return answer;
  };
  h.on_report = [&](const Report& r) {
    if (r.label != "trell-2" || r.kind != "ready")
      return;
    // The closed page had its time to post.
    h.finish_after(300);
  };

  EXPECT_EQ(h.run([&](Shell&) { open("trell-1"); }), 0);
  ASSERT_TRUE(switched) << "the first page's worker never stored " << applied_by_first << " moves";
  ASSERT_EQ(stored_at_close["from"], "trell-1") << stored_at_close.dump();
  EXPECT_EQ(store_snapshot(core).games["2048"], stored_at_close)
      << "a move of the closed page was stored";
  EXPECT_EQ(gate_name(core.sessions.lock()->at("s2").gate), std::string("trailing"))
      << "a move of the closed page closed the new panel's gate";
}

} // namespace
} // namespace lt
