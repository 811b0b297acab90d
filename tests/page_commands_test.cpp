// The nine page commands as the shell delivers them from a panel's page.
#include <gtest/gtest.h>

#include "app/page_commands.hpp"
#include "core_fixture.hpp"
#include "domain/page_state.hpp"

namespace lt {
namespace {

using nlohmann::json;

// Fixture for the page commands as a panel's page sends them; CoreFixture supplies the shell, the
// core, the data directory `dir`, the fake windows and the stored record used unqualified below.
class PageCommands : public testing::Test, public test::CoreFixture {
protected:
  // Runs a command from `label` and expects it to be handled without an argument error.
  json call(const std::string& label, const std::string& name, const json& args = json::object()) {
    // An empty optional means the name is not one of the page commands and is left to the shell;
    // an answer that is present may still carry an argument error.
    std::optional<CommandAnswer> answer = shell.send_command(label, name, args);
    EXPECT_TRUE(answer) << name << " was not handled";
    // EXPECT rather than ASSERT keeps the helper returning a value; the sentinel strings
    // "unhandled" and "error" make a caller's comparison with null or an object fail visibly
    // instead of dereferencing an empty answer.
    if (!answer)
      return json("unhandled");
    EXPECT_TRUE(answer->ok()) << answer->error();
    return answer->ok() ? **answer : json("error");
  }

  std::vector<EmittedEvent> game_events(FakeWindow* w) {
    std::vector<EmittedEvent> out;
    for (const auto& e : w->emitted())
      if (e.event == "trell://game")
        out.push_back(e);
    return out;
  }
};

// Matching is exact: a different case, a trailing space, a plugin-style name, the empty name and
// an unrelated one all give an empty optional.
TEST_F(PageCommands, UnknownNamesAreLeftToTheShell) {
  window("trell-1");
  for (const char* name : {"Dismiss", "game_apply ", "plugin:event|listen", "", "quit"})
    EXPECT_FALSE(shell.send_command("trell-1", name, json::object())) << name;
}

TEST_F(PageCommands, BadArgumentsAreRejectedBeforeTheBodyRuns) {
  FakeWindow* w = open_panel("trell-1", "s1");
  // Gives drag_by a position to move from, so an empty position list below shows the rejection and
  // not a missing position.
  w->set_outer_position(PhysicalPosition{10, 10});
  // Each row lacks an argument or gives one of the wrong JSON type: no dy, a text dx, a missing or
  // numeric always, a numeric id, no state, no id, and an array in place of an object.
  const std::pair<const char*, json> table[] = {
      {"drag_by", json{{"dx", 1}}},
      {"drag_by", json{{"dx", "1"}, {"dy", 2}}},
      {"onboarding_done", json::object()},
      {"onboarding_done", json{{"always", 1}}},
      {"game_switch", json{{"id", 5}}},
      {"game_apply", json{{"id", "2048"}}},
      {"game_reset", json{{"state", json::object()}}},
      {"game_reset", json::array({"2048", 1})},
  };
  for (const auto& [name, args] : table) {
    std::optional<CommandAnswer> answer = shell.send_command("trell-1", name, args);
    ASSERT_TRUE(answer) << name;
    EXPECT_FALSE(answer->ok()) << name << " " << args.dump();
  }
  // After every rejection nothing moved, no state.json was written and no main-thread task was
  // queued, so no command body ran.
  EXPECT_TRUE(w->positions().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));
  EXPECT_EQ(shell.run_pending(), 0u);
}

TEST_F(PageCommands, WindowStateAnswersTheCallersSessionOrNull) {
  open_panel("trell-1", "s1");
  window("trell-2");
  EXPECT_EQ(call("trell-1", "window_state")["sessionId"], "s1");
  EXPECT_EQ(call("trell-1", "window_state")["game"], "2048");
  // trell-2 was made without a session, so its answer is JSON null, as trell-1's is once its
  // session s1 is erased.
  EXPECT_EQ(call("trell-2", "window_state"), json(nullptr));
  core->sessions.lock()->erase("s1");
  EXPECT_EQ(call("trell-1", "window_state"), json(nullptr));
}

// Trace: an armed session, gate Open, opened at 5. Dismiss marks it dismissed and clears opened_at
// but keeps the gate, queues one panel update and leaves opened_today at 0; from a window without
// a session it answers null and queues nothing.
TEST_F(PageCommands, DismissHidesTheCallersSessionAndCountsNothing) {
  Session open;
  open.armed = true, open.gate = Gate::Open, open.opened_at = 5;
  open_panel("trell-1", "s1", open);
  EXPECT_EQ(call("trell-1", "dismiss"), json(nullptr));
  Session s = core->sessions.lock()->at("s1");
  EXPECT_TRUE(s.dismissed);
  EXPECT_EQ(s.gate, Gate::Open);
  EXPECT_FALSE(s.opened_at);
  EXPECT_EQ(shell.run_pending(), 1u); // the panel update
  EXPECT_EQ(store_snapshot(*core).opened_today, 0u);

  window("trell-2");
  EXPECT_EQ(call("trell-2", "dismiss"), json(nullptr));
  EXPECT_EQ(shell.run_pending(), 0u);
}

// Positions are recorded in logical points: physical 200,100 at scale 2 is 100,50, and the step
// 5.5,-20 gives 105.5,30.
TEST_F(PageCommands, DragByMovesInLogicalPoints) {
  FakeWindow* w = window("trell-1");
  w->set_scale_factor(2.0);
  w->set_outer_position(PhysicalPosition{200, 100});
  call("trell-1", "drag_by", {{"dx", 5.5}, {"dy", -20}});
  ASSERT_EQ(w->positions().size(), 1u);
  EXPECT_EQ(w->positions()[0], std::make_pair(105.5, 30.0));

  // Without a scale factor, without an outer position, or when setting the position fails, the
  // call still answers null and no position is recorded, so the count stays at one.
  w->set_scale_factor(std::nullopt);
  call("trell-1", "drag_by", {{"dx", 1}, {"dy", 1}});
  w->set_scale_factor(1.0);
  w->set_outer_position(std::nullopt);
  call("trell-1", "drag_by", {{"dx", 1}, {"dy", 1}});
  w->set_outer_position(PhysicalPosition{0, 0});
  w->fail_set_position("refused");
  EXPECT_EQ(call("trell-1", "drag_by", {{"dx", 1}, {"dy", 1}}), json(nullptr));
  EXPECT_EQ(w->positions().size(), 1u);
}

// Where the window system tells where the pointer holds the window, a drag puts the pressed
// point under the pointer, whatever steps the page saw; either way the window stays on the work
// area of the monitor that holds the pointer (or, without one, the window's middle).
TEST_F(PageCommands, DragByFollowsThePointerAndKeepsTheWindowOnTheWorkArea) {
  struct Case {
    const char* name;
    double scale;
    PhysicalPosition at;              // the window's outer corner, physical pixels
    std::optional<PointerGrip> grip;  // logical points
    double dx, dy;                    // the page's step
    std::optional<std::pair<double, double>> want; // none: not moved
  };
  // Two monitors side by side, the first with a 30-point bar at its top; windows of 384 × 480.
  const std::vector<Bounds> monitors = {{0, 30, 1280, 770}, {1280, 0, 1920, 1080}};
  // Traces with the 384 × 480 window, bounds read as x, y, width, height: grip 120,16 under
  // pointer 520,316 puts the corner at 400,300; pointer 1270,790 gives 1150,774, clamped to
  // 1280−384 = 896 and 30+770−480 = 320; pointer y 10 gives −6, raised to the bar's 30; pointer
  // 1300,300 gives 1180,284, moved to 1280; without a grip 100−500 is clamped to 0.
  const Case cases[] = {
      {"the pressed point under the pointer; the page's step is not used", 1, {100, 100},
       PointerGrip{120, 16, 520, 316}, 37, 18, std::make_pair(400.0, 300.0)},
      {"the same with a scale factor of 2", 2, {200, 200}, PointerGrip{120, 16, 520, 316}, 5, 5,
       std::make_pair(400.0, 300.0)},
      {"a pointer past the bottom right: the panel at the corner", 1, {100, 100},
       PointerGrip{120, 16, 1270, 790}, 0, 0, std::make_pair(896.0, 320.0)},
      {"above the bar at the top: just below it", 1, {100, 100}, PointerGrip{120, 16, 500, 10},
       0, 0, std::make_pair(380.0, 30.0)},
      {"onto the second monitor: wholly on it", 1, {800, 100}, PointerGrip{120, 16, 1300, 300},
       0, 0, std::make_pair(1280.0, 284.0)},
      {"already where the pointer holds it: no move", 1, {400, 300},
       PointerGrip{120, 16, 520, 316}, 3, 3, std::nullopt},
      {"without a grip: by the page's step", 1, {100, 100}, std::nullopt, 37, -18,
       std::make_pair(137.0, 82.0)},
      {"without a grip, past the edge: at the edge", 1, {100, 100}, std::nullopt, -500, 0,
       std::make_pair(0.0, 100.0)},
      {"without a grip and no step: no move", 1, {100, 100}, std::nullopt, 0, 0, std::nullopt},
  };
  shell.set_work_areas(monitors);
  FakeWindow* w = window("trell-1");
  for (const Case& c : cases) {
    w->set_scale_factor(c.scale);
    // The inner size is set in physical pixels so that in logical points the window is 384 × 480
    // at every scale, the size the expected corners assume.
    w->set_inner_size(PhysicalSize{static_cast<std::uint32_t>(384 * c.scale),
                                   static_cast<std::uint32_t>(480 * c.scale)});
    w->set_outer_position(c.at);
    w->set_pointer_grip(c.grip);
    // The cases share one window, so the count before the call tells whether this case added a
    // position.
    const std::size_t before = w->positions().size();
    EXPECT_EQ(call("trell-1", "drag_by", {{"dx", c.dx}, {"dy", c.dy}}), json(nullptr)) << c.name;
    if (!c.want) {
      EXPECT_EQ(w->positions().size(), before) << c.name;
      continue;
    }
    ASSERT_EQ(w->positions().size(), before + 1) << c.name;
    EXPECT_EQ(w->positions().back(), *c.want) << c.name;
  }
}

// Trace: with always already true, always false marks onboarded but leaves always true and the
// file "always" untouched, and the rebroadcast carries onboarding false; with always false, a true
// argument sets it and writes "1" to that file.
TEST_F(PageCommands, OnboardingDoneSavesMarksAndRebroadcasts) {
  FakeWindow* w = open_panel("trell-1", "s1");
  core->store.lock()->always = true;
  // A content the command would not write, so an unchanged read proves the file was left alone.
  test::write_file(dir / "always", "untouched");
  call("trell-1", "onboarding_done", {{"always", false}});
  EXPECT_TRUE(stored().onboarded);
  EXPECT_TRUE(stored().always);
  EXPECT_EQ(test::read_file(dir / "always"), "untouched");
  shell.run_pending();
  ASSERT_EQ(w->emitted().size(), 1u);
  EXPECT_EQ(w->emitted()[0].payload["onboarding"], false);

  core->store.lock()->always = false;
  call("trell-1", "onboarding_done", {{"always", true}});
  EXPECT_TRUE(stored().always);
  EXPECT_EQ(test::read_file(dir / "always"), "1");
}

TEST_F(PageCommands, GameApplyStoresAndTellsTheOtherPanels) {
  FakeWindow* a = open_panel("trell-1", "s1");
  FakeWindow* b = open_panel("trell-2", "s2");
  FakeWindow* c = open_panel("trell-3", "s3");
  FakeWindow* lone = window("trell-4");
  // Before anything is stored, game_load answers null and game_load_all an empty object.
  EXPECT_EQ(call("trell-1", "game_load"), json(nullptr));
  EXPECT_EQ(call("trell-1", "game_load_all"), json::object());

  json state = {{"summary", "Punkte: 8"}, {"felder", {2, 4}}};
  EXPECT_EQ(call("trell-1", "game_apply", {{"id", "2048"}, {"state", state}}), json(nullptr));
  EXPECT_EQ(stored().games.at("2048"), state);
  // The sender's own panel and the window without a session get no game event; each other panel
  // gets one with the id and the state.
  EXPECT_TRUE(game_events(a).empty());
  EXPECT_TRUE(game_events(lone).empty());
  for (FakeWindow* other : {b, c}) {
    ASSERT_EQ(game_events(other).size(), 1u);
    EXPECT_EQ(game_events(other)[0].payload, (json{{"id", "2048"}, {"state", state}}));
  }
  EXPECT_EQ(call("trell-2", "game_load"), (json{{"id", "2048"}, {"state", state}}));
  EXPECT_EQ(call("trell-2", "game_load_all"), (json{{"2048", state}}));
}

// The state names a game other than the active one, so neither the applied nor the reset state is
// stored or sent to the other panel, yet the trailing gate still ends Closed.
TEST_F(PageCommands, AStateForAnotherGameIsDroppedButStillEndsATrailingTurn) {
  Session trailing;
  trailing.armed = true, trailing.gate = Gate::Trailing, trailing.opened_at = 5;
  open_panel("trell-1", "s1", trailing);
  FakeWindow* b = open_panel("trell-2", "s2");
  call("trell-1", "game_apply", {{"id", "chess"}, {"state", {{"fen", "x"}}}});
  call("trell-1", "game_reset", {{"id", "chess"}, {"state", {{"fen", "y"}}}});
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));
  EXPECT_TRUE(game_events(b).empty());
  EXPECT_EQ(core->sessions.lock()->at("s1").gate, Gate::Closed);
}

// game_reset stores any JSON value, a bare number here, for the active game, leaves the Trailing
// gate as it was and queues no task.
TEST_F(PageCommands, GameResetStoresAnyValueAndLeavesTheSessionAlone) {
  Session trailing;
  trailing.armed = true, trailing.gate = Gate::Trailing;
  open_panel("trell-1", "s1", trailing);
  core->store.lock()->active_game = "minen";
  call("trell-1", "game_reset", {{"id", "minen"}, {"state", 42}});
  EXPECT_EQ(stored().games.at("minen"), json(42));
  EXPECT_EQ(core->sessions.lock()->at("s1").gate, Gate::Trailing);
  EXPECT_EQ(shell.run_pending(), 0u);
}

// A state nested `levels` deep, the state itself counted: arrays inside an object.
json nested_state(std::size_t levels) {
  // The object counts as level one and the empty array as level two; each pass wraps one more
  // array, so levels 3 gives {"felder":[[]]}. Levels below 2 still give two.
  json inner = json::array();
  for (std::size_t i = 2; i < levels; ++i)
    inner = json::array({inner});
  return json{{"summary", "tief"}, {"felder", inner}};
}

// Whatever is stored must load again at the next start: a state too deep for the file's reader
// is refused with its error, and the record and the file stay as they were.
TEST_F(PageCommands, AStateTooDeepForTheFileIsRefusedAndNothingIsStored) {
  Session trailing;
  trailing.armed = true, trailing.gate = Gate::Trailing;
  open_panel("trell-1", "s1", trailing);
  FakeWindow* other = open_panel("trell-2", "s2");
  const json fits = nested_state(MAX_GAME_STATE_DEPTH);
  call("trell-1", "game_reset", {{"id", "2048"}, {"state", fits}});
  // Writes the pending save now, so state.json exists and its bytes can be compared after the
  // refusals.
  core->saver.flush();
  const std::string saved = test::read_file(dir / "state.json");
  ASSERT_EQ(load_persisted(dir / "state.json").games.at("2048"), fits);
  // Drops the event from the accepted reset, so any game event found later comes from a refused
  // call.
  other->clear_emitted();

  for (const char* name : {"game_apply", "game_reset"}) {
    // One level past the bound and a far deeper state are refused alike by both commands, with a
    // message naming the command.
    for (std::size_t levels : {MAX_GAME_STATE_DEPTH + 1, std::size_t{400}}) {
      std::optional<CommandAnswer> answer =
          shell.send_command("trell-1", name, {{"id", "2048"}, {"state", nested_state(levels)}});
      ASSERT_TRUE(answer);
      ASSERT_FALSE(answer->ok()) << name << " " << levels;
      EXPECT_EQ(answer->error(), std::string("invalid args `state` for command `") + name +
                                     "`: invalid type, expected a JSON value nested at most "
                                     "125 levels deep");
    }
  }
  EXPECT_EQ(stored().games.at("2048"), fits);
  EXPECT_EQ(test::read_file(dir / "state.json"), saved);
  EXPECT_TRUE(game_events(other).empty());
  EXPECT_EQ(core->sessions.lock()->at("s1").gate, Gate::Trailing); // the refused move counts not
}

// A state of exactly `bytes` in the file.
json state_of_file_size(std::size_t bytes) {
  json state{{"summary", "groß"}, {"pad", ""}};
  // The size is measured with an empty pad, and each added 'x' takes one byte, so the pad fills
  // exactly the difference; `bytes` must be at least the size with an empty pad, or the
  // subtraction wraps.
  state["pad"] = std::string(bytes - game_state_file_size(state, bytes), 'x');
  return state;
}

// Every record the host saves loads again at the next start: each of the five games may store a
// state up to the bound, and together they stay within what the reader takes. A state past the
// bound is refused with its error; the record and the file stay as they were.
TEST_F(PageCommands, AStateTooLargeForTheFileIsRefusedAndTheRecordStillLoads) {
  Session trailing;
  trailing.armed = true, trailing.gate = Gate::Trailing;
  open_panel("trell-1", "s1", trailing);
  FakeWindow* other = open_panel("trell-2", "s2");
  const json fits = state_of_file_size(MAX_GAME_STATE_FILE);
  ASSERT_EQ(game_state_file_size(fits, MAX_GAME_STATE_FILE), MAX_GAME_STATE_FILE);
  // Each game is made active before its reset, since a state for a game other than the active one
  // is dropped.
  for (const GameInfo& game : GAMES) {
    call("trell-1", "game_switch", {{"id", std::string(game.id)}});
    call("trell-1", "game_reset", {{"id", std::string(game.id)}, {"state", fits}});
  }
  core->saver.flush();
  const std::string saved = test::read_file(dir / "state.json");
  // All the games' states at the bound together stay below two thirds of the reader's limit, so
  // the whole record loads again.
  ASSERT_LT(saved.size(), MAX_STATE_FILE * 2 / 3);
  const Persisted loaded = load_persisted(dir / "state.json");
  for (const GameInfo& game : GAMES)
    EXPECT_EQ(loaded.games.at(std::string(game.id)), fits) << game.id;
  // Runs the broadcasts queued by the switches, then clears them, so only events from the refused
  // calls could remain.
  shell.run_pending();
  other->clear_emitted();

  // One byte past the bound: refused by both commands, and the file, the stored state and the gate
  // are unchanged afterwards.
  const json too_large = state_of_file_size(MAX_GAME_STATE_FILE + 1);
  for (const char* name : {"game_apply", "game_reset"}) {
    std::optional<CommandAnswer> answer =
        shell.send_command("trell-1", name, {{"id", "minen"}, {"state", too_large}});
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->ok()) << name;
    EXPECT_EQ(answer->error(), std::string("invalid args `state` for command `") + name +
                                   "`: the state would take more than 2 MiB in state.json");
  }
  core->saver.flush();
  EXPECT_EQ(test::read_file(dir / "state.json"), saved);
  EXPECT_EQ(stored().games.at("minen"), fits);
  EXPECT_TRUE(game_events(other).empty());
  EXPECT_EQ(core->sessions.lock()->at("s1").gate, Gate::Trailing); // the refused move counts not
}

// An unknown id such as "Schach" is taken without error but stores and queues nothing; a known id
// becomes the active game and the next broadcast carries it.
TEST_F(PageCommands, GameSwitchTakesKnownIdsOnly) {
  FakeWindow* w = open_panel("trell-1", "s1");
  call("trell-1", "game_switch", {{"id", "Schach"}});
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));
  EXPECT_EQ(shell.run_pending(), 0u);

  call("trell-1", "game_switch", {{"id", "chess"}});
  EXPECT_EQ(stored().active_game, "chess");
  shell.run_pending();
  ASSERT_EQ(w->emitted().size(), 1u);
  EXPECT_EQ(w->emitted()[0].payload["game"], "chess");
}

// Compact output with "id" before "state"; inside the state the keys come out sorted ("a" before
// "summary"), quotes are escaped and "ä" stays as it is.
TEST(GameEventJson, IsCompactWithIdFirst) {
  std::string out;
  serialize_game_event({"2048", json::parse(R"({"summary":"ä \"x\"","a":[1,2.5,null]})")}, out);
  EXPECT_EQ(out, R"({"id":"2048","state":{"a":[1,2.5,null],"summary":"ä \"x\""}})");
}

} // namespace
} // namespace lt
