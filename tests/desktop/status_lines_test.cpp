// Every status line of every game, in the real page as WebKitGTK draws it, at the panel's
// smallest and default size: the lower line of the status bar holds its text whole at its own
// size (11 px), in one line or, where the text is longer than the bar is wide, two, never three;
// at the default size only the two longest lines of all take two. Each game is opened in the
// state that gives its longest lines (two-digit move counts included) with the widest right-hand
// text it has then ("ohne Worker" when the opponent's worker cannot start), and the upper line
// with the right-hand text must stay one line too.
//
// WebKitGTK gives DejaVu Sans Mono whole-pixel advances (7 px at 11 px), wider than a browser's
// (6.62 px): what fits there may wrap here, so the page is measured where it runs. It runs as it
// ships, with one script of the test's own put in front of it: it keeps an ending on screen (the
// next game never comes), takes the worker away where a case asks, waits for the case's line and
// reports how the status bar drew it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/application_config.hpp"
#include "config/page_source.hpp"
#include "shell_harness.hpp"

namespace lt {
namespace {

using nlohmann::json;
using test::ShellHarness;

// The size the page's stylesheet gives the status texts, in CSS pixels.
constexpr double STATUS_TEXT_PX = 11.0;

const char* MEASURE_JS = R"JS(
const bridge = window.__lumatrellis;
const later = window.setTimeout;
// An ending stays on screen: the pauses before the next game (a second and more) never end.
window.setTimeout = (f, ms, ...rest) => (ms >= 1000 ? 0 : later(f, ms, ...rest));
const frames = (n) => new Promise((done) => {
  const step = () => (n-- <= 0 ? done() : requestAnimationFrame(step));
  step();
});
(async () => {
  const c = await bridge.invoke('case', {});
  if (c.noWorker) window.Worker = class { constructor() { throw new Error('kein Worker') } };
  const bottom = () => document.querySelector('.status-bottom');
  while (!bottom() || bottom().textContent !== c.line ||
         (c.right && document.querySelector('.status-right').textContent !== c.right))
    await frames(1);
  await document.fonts.ready;
  await frames(3);
  const el = bottom();
  const range = document.createRange();
  range.selectNodeContents(el);
  const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
  const style = getComputedStyle(el);
  const bar = document.querySelector('.statusbar');
  const top = document.querySelector('.status-top');
  const right = document.querySelector('.status-right');
  await bridge.invoke('report', { kind: 'measured', data: {
    text: el.textContent,
    right: document.querySelector('.status-right').textContent,
    lines: tops.size,
    fontPx: parseFloat(style.fontSize),
    cut: el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight,
    barCut: bar.scrollHeight > bar.clientHeight || bar.scrollWidth > bar.clientWidth,
    topCut: top.scrollWidth > top.clientWidth ||
      top.getBoundingClientRect().bottom > el.getBoundingClientRect().top + 0.5 ||
      right.getBoundingClientRect().right > bar.getBoundingClientRect().right,
    width: el.clientWidth,
  } });
})();
)JS";

struct StatusCase {
  const char* game;
  const char* stored;       // the game's stored state (JSON)
  const char* window_state; // keys that replace the defaults of the window state (JSON)
  const char* line;         // the lower status line it shows
  const char* right;        // the right-hand text ("": not waited for)
  bool no_worker = false;   // the opponent's worker cannot start
  bool longest = false;     // one of the longest lines: two lines also at the default size
};

// The bars of an Ausfahrt puzzle: the red one, blocked by one in its row and one beside it.
#define EXIT_BARS                                                                                  \
  R"([{"reihe":2,"spalte":0,"laenge":2,"waagerecht":true,"ich":true,"id":1},)"                     \
  R"({"reihe":1,"spalte":4,"laenge":2,"waagerecht":false,"ich":false,"id":2},)"                    \
  R"({"reihe":0,"spalte":5,"laenge":3,"waagerecht":false,"ich":false,"id":3}])"
#define EXIT_SOLVED R"([{"reihe":2,"spalte":4,"laenge":2,"waagerecht":true,"ich":true,"id":1}])"
#define FOUR(extra)                                                                                \
  R"({"felder":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,)"                                       \
  R"(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"amZug":1,"stufe":"mittel",)" extra "}"
#define CHESS(fen, extra) R"({"fen":")" fen R"(","mine":"w","level":"mittel")" extra "}"
#define G2048(extra)                                                                               \
  R"({"tiles":[{"id":1,"value":131072,"row":0,"col":0},{"id":2,"value":2,"row":3,"col":3}],)"      \
  R"("score":3932100,"best":3932100,"nextId":3,"won":true)" extra "}"

// A Minen field of ten mines, all cells closed (no mine yet while not `gelegt`).
std::string mines(bool gelegt, int ende, int gutschrift) {
  const std::vector<int> laid = {0, 9, 18, 27, 36, 45, 54, 63, 7, 56};
  json felder = json::array();
  for (int i = 0; i < 64; ++i)
    felder.push_back({{"mine", gelegt && std::find(laid.begin(), laid.end(), i) != laid.end()},
                      {"offen", false},
                      {"fahne", false},
                      {"zahl", 0}});
  return json{{"felder", felder},         {"gelegt", gelegt}, {"ende", ende},
              {"gutschrift", gutschrift}, {"offenNoch", 54},  {"restminen", 10}}
      .dump();
}
const std::string MINES_FRESH = mines(false, 0, 1), MINES_LAID = mines(true, 0, 1),
                  MINES_FORGIVEN = mines(true, 0, 0), MINES_CLEARED = mines(true, 1, 1),
                  MINES_LOST = mines(true, 2, 1);

const std::vector<StatusCase>& cases() {
  static const std::vector<StatusCase> all = {
      {"2048", G2048(R"(,"over":false)"), R"({"keysReady":false})", "3932100 Punkte · nur wischen",
       "Bestwert 3932100"},
      {"2048", G2048(R"(,"over":false)"), R"({"reason":"lastAction"})",
       "3932100 Punkte · letzter Wisch", "Bestwert 3932100"},
      {"2048", G2048(R"(,"over":true)"), "{}", "Vorbei — Klick für ein neues", ""},
      {"ausfahrt",
       R"({"balken":)" EXIT_BARS R"(,"minimum":15,"zuege":0,"fertig":false,"verlauf":[]})", "{}",
       "Den roten Balken nach rechts hinaus", "mind. 15"},
      {"ausfahrt",
       R"({"balken":)" EXIT_BARS R"(,"minimum":15,"zuege":3,"fertig":false,"verlauf":[]})",
       R"({"reason":"lastAction"})", "Deine letzte Verschiebung", "mind. 15"},
      {"ausfahrt",
       R"({"balken":)" EXIT_BARS R"(,"minimum":15,"zuege":99,"fertig":false,"verlauf":[]})", "{}",
       "Zug 99", "mind. 15"},
      {"ausfahrt",
       R"({"balken":)" EXIT_SOLVED R"(,"minimum":15,"zuege":9,"fertig":true,"verlauf":[]})", "{}",
       "Geschafft in 9 Zügen — gleich das nächste", "mind. 15"},
      {"ausfahrt",
       R"({"balken":)" EXIT_SOLVED R"(,"minimum":15,"zuege":99,"fertig":true,"verlauf":[]})", "{}",
       "Geschafft in 99 Zügen — gleich das nächste", "mind. 15"},
      {"vier", FOUR(R"("ende":0)"), R"({"reason":"lastAction"})", "Deine letzte Scheibe",
       "ohne Worker", true},
      {"vier", FOUR(R"("ende":1)"), "{}", "Gewonnen — gleich das nächste", "ohne Worker", true},
      {"vier", FOUR(R"("ende":2)"), "{}", "Verloren — gleich das nächste", "ohne Worker", true},
      {"vier", FOUR(R"("ende":3)"), "{}", "Unentschieden — gleich das nächste", "ohne Worker",
       true},
      {"minen", MINES_FRESH.c_str(), "{}", "Klick öffnet, Wisch markiert", "10 Minen"},
      {"minen", MINES_FORGIVEN.c_str(), "{}", "Ein Fehler war frei — der nächste nicht",
       "10 Minen"},
      {"minen", MINES_CLEARED.c_str(), "{}", "Geräumt — gleich das nächste", "10 Minen"},
      {"minen", MINES_LOST.c_str(), "{}", "Auf eine Mine getreten — gleich das nächste",
       "10 Minen"},
      {"minen", MINES_LAID.c_str(), R"({"reason":"lastAction"})", "Dein letztes Feld", "10 Minen"},
      {"chess", CHESS("4k3/8/8/8/8/8/4q3/4K3 w - - 0 61", ""), "{}", "Schach — du bist dran",
       "ohne Worker", true},
      {"chess", CHESS("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", ""), "{}",
       "Schachmatt — verloren — Klick für ein neues", "ohne Worker", true},
      {"chess", CHESS("8/8/8/4k3/8/8/8/4K3 w - - 0 1", ""), "{}",
       "Remis — zu wenig Material — Klick für ein neues", "ohne Worker", true, true},
      {"chess",
       CHESS("r1bqkbnr/pppppppp/2n5/8/8/2N5/PPPPPPPP/R1BQKBNR w KQkq - 4 3", R"(,"repeated":true)"),
       "{}", "Remis — dreimal dieselbe Stellung — Klick für ein neues", "ohne Worker", true, true},
  };
  return all;
}

json window_state_for(const StatusCase& c) {
  json state = {{"sessionId", "s1"},    {"reason", "working"}, {"openedAt", 1700000000000},
                {"turnsToday", 1},      {"openedToday", 1},    {"longestTurnSec", 0},
                {"shortestTurnSec", 0}, {"keysReady", true},   {"game", c.game},
                {"onboarding", false}};
  state.update(json::parse(c.window_state));
  return state;
}

// The page as it ships, behind the measuring script.
PageSource measured_page(const ApplicationConfig& config) {
  PageSource real = page_source(config);
  PageSource page;
  page.allows = real.allows;
  page.asset = [real](const std::string& path) -> std::optional<PageAsset> {
    if (path == "/measure.html") {
      std::optional<PageAsset> index = real.asset("/index.html");
      if (!index)
        return std::nullopt;
      const std::size_t head = index->bytes.find("<script");
      if (head == std::string::npos)
        return std::nullopt;
      index->bytes.insert(head, "<script type=\"module\" src=\"./assets/measure.js\"></script>");
      return index;
    }
    if (path == "/assets/measure.js")
      return PageAsset{MEASURE_JS, "text/javascript; charset=utf-8", std::nullopt};
    return real.asset(path);
  };
  return page;
}

struct Size {
  int width, height;
};

class StatusLines : public ::testing::TestWithParam<Size> {};

TEST_P(StatusLines, EachLineStandsWholeAtItsOwnSizeInAtMostTwoLines) {
  const Size size = GetParam();
  Result<ApplicationConfig> config = build_application_config();
  ASSERT_TRUE(config) << config.error();
  ShellHarness h(measured_page(*config));
  ASSERT_TRUE(h.ok()) << h.error();

  const std::vector<StatusCase>& all = cases();
  std::size_t next = 0;
  std::vector<json> measured(all.size());
  auto open = [&](Shell& s) {
    WindowSettings w = test::probe_window("trell-" + std::to_string(next));
    w.page = "measure.html";
    w.width = size.width;
    w.height = size.height;
    ASSERT_TRUE(s.create_window(w));
  };
  auto index_of = [](const Window& w) {
    return static_cast<std::size_t>(std::stoul(w.label().substr(6)));
  };
  h.command = [&](Window& w, const std::string& name, const json&) -> std::optional<CommandAnswer> {
    const StatusCase& c = all.at(index_of(w));
    if (name == "case")
      return CommandAnswer(json{{"line", c.line}, {"right", c.right}, {"noWorker", c.no_worker}});
    if (name == "window_state")
      return CommandAnswer(window_state_for(c));
    if (name == "game_load")
      return CommandAnswer(json{{"id", c.game}, {"state", json::parse(c.stored)}});
    return CommandAnswer(json(nullptr));
  };
  h.on_report = [&](const test::Report& r) {
    if (r.kind != "measured")
      return;
    Window* w = h.shell().window(r.label);
    measured.at(std::stoul(r.label.substr(6))) = r.data;
    if (w)
      (void)w->close();
    if (++next == all.size()) {
      h.finish();
      return;
    }
    open(h.shell());
  };
  EXPECT_EQ(h.run([&](Shell& s) { open(s); }, 240000), 0);

  for (std::size_t i = 0; i < all.size(); ++i) {
    const StatusCase& c = all[i];
    const json& m = measured[i];
    SCOPED_TRACE(std::string(c.game) + " \"" + c.line + "\" at " + std::to_string(size.width) +
                 "×" + std::to_string(size.height));
    ASSERT_TRUE(m.is_object()) << "never measured";
    std::printf("%d×%d %-9s %-56s %d line(s) at %.1f px, %s px wide\n", size.width, size.height,
                c.game, c.line, m["lines"].get<int>(), m["fontPx"].get<double>(),
                m["width"].dump().c_str());
    EXPECT_EQ(m["text"], c.line);
    const bool smallest = size.width == 280;
    EXPECT_LE(m["lines"].get<int>(), smallest || c.longest ? 2 : 1) << "the line wraps";
    EXPECT_EQ(m["fontPx"].get<double>(), STATUS_TEXT_PX) << "the line was made smaller";
    EXPECT_EQ(m["cut"], false) << "the line is cut";
    EXPECT_EQ(m["topCut"], false) << "the upper line and the right-hand text do not fit above it";
    EXPECT_EQ(m["barCut"], false) << "the status bar does not hold its texts";
  }
}

INSTANTIATE_TEST_SUITE_P(Desktop, StatusLines, ::testing::Values(Size{280, 400}, Size{384, 480}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

} // namespace
} // namespace lt
