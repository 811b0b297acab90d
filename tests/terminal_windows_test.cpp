/*
 * Tests how the panel finds the terminal window it belongs to. walk_to_terminal climbs the
 * ProcessTable from a session pid, passing over skipped names, to the first ancestor that owns
 * windows. application_windows filters and orders that process's window list. nearest_window and
 * choose_window then pick one candidate, asking the terminal for its window origin only when the
 * answer can help. FakeWindowSystem supplies the window lists and counts how often one was read,
 * so the tests can check how many lookups a walk made.
 */
#include "panels/terminal_windows.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/fake/fake_window_system.hpp"
#include "stand_in_programs.hpp"

namespace lt {
namespace {

using Fake = FakeWindowSystem;

// Keys each row by pid and stores its parent pid and command name, leaving the middle ProcessEntry
// field empty.
ProcessTable
table_of(std::initializer_list<std::tuple<std::int32_t, std::int32_t, const char*>> rows) {
  ProcessTable table;
  for (auto [pid, ppid, comm] : rows)
    table[pid] = ProcessEntry{ppid, "", comm};
  return table;
}

TEST(ApplicationWindows, KeepsOrdinaryLargeWindowsShownFirst) {
  Fake windows;
  WindowListEntry no_pid = Fake::window(7, {0, 0, 500, 500}, 1);
  no_pid.owner_pid.reset();
  WindowListEntry floating = Fake::window(7, {0, 0, 500, 500}, 2);
  floating.layer = FLOATING_WINDOW_LAYER;
  WindowListEntry no_layer = Fake::window(7, {0, 0, 500, 500}, 3);
  no_layer.layer.reset();
  WindowListEntry no_bounds = Fake::window(7, {0, 0, 500, 500}, 4);
  no_bounds.bounds.reset();
  WindowListEntry no_number = Fake::window(7, {9, 9, 300, 300}, 0, false);
  no_number.number.reset();
  WindowListEntry no_state = Fake::window(7, {8, 8, 300, 300}, 12);
  no_state.on_screen.reset();
  WindowListEntry wide_number = Fake::window(7, {1, 1, 300, 300}, 0x1'8000'0001LL);

  // Dropped are entries with no owner pid, layer or bounds, a floating layer, another owner, or a
  // size under 200 wide or 100 high; 200 by 100 is exactly the smallest size kept. A missing
  // number or on-screen state still keeps the window.
  windows.set_windows(std::vector<WindowListEntry>{
      no_pid, floating, no_layer, no_bounds,
      Fake::window(8, {0, 0, 500, 500}, 5),          // another process
      Fake::window(7, {0, 0, 199, 500}, 6),          // too narrow
      Fake::window(7, {0, 0, 500, 99}, 7),           // too low
      Fake::window(7, {10, 20, 200, 100}, 8, false), // smallest size that counts, hidden
      Fake::window(7, {30, 40, 640, 480}, 9),        // shown
      no_number, no_state, wide_number});

  auto got = application_windows(windows, 7);
  std::vector<std::int32_t> numbers;
  for (const WindowInfo& w : got)
    numbers.push_back(w.number);
  // Shown in list order (9, the low 32 bits of the wide number), then the rest in list order.
  EXPECT_EQ(numbers,
            (std::vector<std::int32_t>{9, static_cast<std::int32_t>(0x80000001u), 8, 0, 12}));
  // The first result keeps the bounds {30, 40, 640, 480} unchanged: x 30, height 480.
  EXPECT_EQ(got[0].x, 30);
  EXPECT_EQ(got[0].height, 480);
  EXPECT_TRUE(got[0].on_screen);
  EXPECT_FALSE(got[4].on_screen); // unknown state counts as not shown
}

// A window list that cannot be read at all gives no candidates rather than an error.
TEST(ApplicationWindows, NoListGivesNoCandidates) {
  Fake windows;
  windows.set_windows(std::nullopt);
  EXPECT_TRUE(application_windows(windows, 7).empty());
}

TEST(WalkToTerminal, FindsTheFirstAncestorWithWindows) {
  // In the tmux table the session's chain climbs to launchd without passing through Terminal, so
  // no window is found.
  const ProcessTable mac_terminal = table_of({{1, 0, "launchd"},
                                              {812, 1, "Terminal"},
                                              {900, 812, "login"},
                                              {901, 900, "zsh"},
                                              {4242, 901, "claude"}});
  const ProcessTable tmux = table_of({{1, 0, "launchd"},
                                      {812, 1, "Terminal"},
                                      {300, 1, "tmux"},
                                      {301, 300, "zsh"},
                                      {4242, 301, "claude"}});
  // The session 100 under `wrappers` skipped shells 101, 102, ... and then Terminal (500).
  auto wrapped = [](int wrappers) {
    // Session 100 points at parent 101. Each wrapper points at the next pid and the last one at
    // 500, so with seven wrappers (101 to 107) Terminal is the eighth ancestor.
    ProcessTable table = table_of({{1, 0, "launchd"}, {500, 1, "Terminal"}, {100, 101, "claude"}});
    for (int pid = 101; pid < 101 + wrappers; ++pid)
      table[pid] = ProcessEntry{pid + 1 == 101 + wrappers ? 500 : pid + 1, "", "sh"};
    return table;
  };
  const ProcessTable terminal_eighth = wrapped(7);
  const ProcessTable terminal_ninth = wrapped(8);

  struct Case {
    const char* name;
    const ProcessTable& table;
    std::int32_t session;
    std::vector<std::int64_t> window_owners;
    std::optional<std::int32_t> want_app;
    int want_lists; // how many window lists were read
  };
  // want_lists shows that only ancestors with names that are not skipped cost a window-list read.
  // zsh and login cost nothing, and an ancestor with no windows costs one read before the walk
  // goes on. Reaching pid 1 or 0, a parent missing from the table, or more than eight ancestors
  // ends the walk.
  const Case cases[] = {
      {"zsh under login under Terminal", mac_terminal, 4242, {812}, 812, 1},
      {"a shell with windows of its own is passed over", mac_terminal, 4242, {901, 812}, 812, 1},
      {"tmux: server's parent is launchd", tmux, 4242, {812}, std::nullopt, 0},
      {"session unknown", mac_terminal, 77, {812}, std::nullopt, 0},
      {"parent not in the table", table_of({{5, 6, "claude"}}), 5, {6}, std::nullopt, 0},
      {"parent id 1 stops at once",
       table_of({{1, 0, "launchd"}, {5, 1, "claude"}}),
       5,
       {1},
       std::nullopt,
       0},
      {"parent id 0 stops at once",
       table_of({{0, 0, "kernel"}, {5, 0, "claude"}}),
       5,
       {0},
       std::nullopt,
       0},
      {"an ancestor without windows is passed", mac_terminal, 4242, {}, std::nullopt, 1},
      {"terminal is the eighth ancestor", terminal_eighth, 100, {500}, 500, 1},
      {"terminal is the ninth ancestor: walk ends first",
       terminal_ninth,
       100,
       {500},
       std::nullopt,
       0},
  };
  for (const Case& c : cases) {
    Fake windows;
    std::vector<WindowListEntry> list;
    for (std::int64_t owner : c.window_owners)
      list.push_back(Fake::window(owner, {0, 25, 1280, 800}, static_cast<std::int64_t>(owner)));
    windows.set_windows(list);
    auto app = walk_to_terminal(c.table, c.session, windows);
    ASSERT_EQ(app.has_value(), c.want_app.has_value()) << c.name;
    if (app) {
      EXPECT_EQ(app->pid, *c.want_app) << c.name;
      EXPECT_EQ(app->comm, c.table.at(*c.want_app).comm) << c.name;
    }
    EXPECT_EQ(windows.calls(), c.want_lists) << c.name;
  }
}

TEST(WalkToTerminal, EverySkippedNameIsPassedOverAndNothingElse) {
  for (std::string_view name : SKIPPED_PROCESS_NAMES) {
    ProcessTable table =
        table_of({{1, 0, "launchd"}, {10, 1, "Terminal"}, {20, 10, ""}, {30, 20, "claude"}});
    // The skipped name goes on pid 20, which also owns a window. The walk still answers pid 10, so
    // the name alone makes it pass that process over.
    table[20].comm = std::string(name);
    Fake windows;
    windows.set_windows(std::vector<WindowListEntry>{Fake::window(10, {0, 0, 800, 600}, 1),
                                                     Fake::window(20, {0, 0, 800, 600}, 2)});
    auto app = walk_to_terminal(table, 30, windows);
    ASSERT_TRUE(app) << name;
    EXPECT_EQ(app->pid, 10) << name;
  }
  // Names that differ in case, carry a suffix or belong to other programs are not skipped, so
  // matching is exact.
  for (const char* name : {"Zsh", "BASH", "claude-code", "tmux: server", "sshd", "xterm"})
    EXPECT_FALSE(is_skipped_process_name(name)) << name;
}

// Every candidate is 800 by 600; only the corner and the shown flag vary.
WindowInfo at(double x, double y, std::int32_t number, bool on_screen = true) {
  return WindowInfo{x, y, 800, 600, number, on_screen};
}

TEST(NearestWindow, PicksTheClosestTopLeftCornerAndTheEarlierOnATie) {
  struct Case {
    const char* name;
    std::vector<WindowInfo> candidates;
    Point origin;
    std::int32_t want;
  };
  // In the three-window case, (1300, 40) is 25 away from (1280, 25), against about 281 for (1000,
  // 0). On equal distance the earlier candidate stays. A NaN or infinite origin selects the first
  // candidate.
  const Case cases[] = {
      {"exact corner", {at(0, 25, 1), at(1280, 25, 2)}, {1280, 25}, 2},
      {"nearest of three", {at(0, 0, 1), at(1000, 0, 2), at(1300, 40, 3)}, {1280, 25}, 3},
      {"equal distance keeps the earlier", {at(0, 0, 1), at(10, 0, 2), at(-10, 0, 3)}, {0, 0}, 1},
      {"tie between later ones", {at(500, 500, 1), at(10, 0, 2), at(-10, 0, 3)}, {0, 0}, 2},
      {"answer not a number: first", {at(0, 0, 1), at(5, 5, 2)}, {NAN, 0}, 1},
      {"infinite answer: first", {at(0, 0, 1), at(5, 5, 2)}, {INFINITY, 0}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nearest_window(c.candidates, c.origin).number, c.want) << c.name;
}

TEST(ChooseWindow, AsksTheTerminalOnlyWhenItCanAnswer) {
  test::StandInDir dir;
  std::string log = (dir.path() / "ran").string();
  // Each script appends to the log when it runs, so the log's existence shows whether osascript
  // was started. The answer 1280 25 matches the second window's corner.
  std::string answers_1280_25 =
      dir.script("osascript", "echo x >> \"" + log + "\"\necho '1280 25'");
  std::string answers_nothing = dir.script("silent", "echo x >> \"" + log + "\"");

  const std::vector<WindowInfo> two = {at(0, 25, 1), at(1280, 25, 2, false)};
  struct Case {
    const char* name;
    std::string comm;
    std::vector<WindowInfo> candidates;
    std::string tty;
    std::string osascript;
    std::int32_t want;
    bool runs;
  };
  // The terminal is asked only when there are two or more candidates, the application name is
  // supported, and the tty is non-empty and contains no slash or quote. Otherwise, and on an empty
  // answer, the first candidate wins. The wanted window is the hidden second one, so only the
  // answer can pick it.
  const Case cases[] = {
      {"iTerm2, two windows: asked", "iTerm2", two, "ttys003", answers_1280_25, 2, true},
      {"Terminal, two windows: asked", "Terminal", two, "ttys003", answers_1280_25, 2, true},
      {"one candidate: not asked", "iTerm2", {at(0, 25, 1)}, "ttys003", answers_1280_25, 1, false},
      {"no tty: not asked", "iTerm2", two, "", answers_1280_25, 1, false},
      {"tty with a slash: not asked", "iTerm2", two, "pts/3", answers_1280_25, 1, false},
      {"tty with a quote: not asked", "iTerm2", two, "ttys\"3", answers_1280_25, 1, false},
      {"other application: not asked", "xterm", two, "ttys003", answers_1280_25, 1, false},
      {"name differs in case: not asked", "iterm2", two, "ttys003", answers_1280_25, 1, false},
      {"empty answer: first", "iTerm2", two, "ttys003", answers_nothing, 1, true},
      {"osascript missing: first", "iTerm2", two, "ttys003", (dir.path() / "none").string(), 1,
       false},
  };
  for (const Case& c : cases) {
    // The log is removed before each case, so one case's run cannot show up in the next.
    std::filesystem::remove(log);
    TerminalApplication app{812, c.comm, c.candidates};
    EXPECT_EQ(choose_window(app, c.tty, c.osascript).number, c.want) << c.name;
    EXPECT_EQ(std::filesystem::exists(log), c.runs) << c.name;
  }
}

} // namespace
} // namespace lt
