// The page state of a session: its record, its JSON form and where it is sent.
#include <gtest/gtest.h>

#include "core_fixture.hpp"
#include "domain/page_state.hpp"

namespace lt {
namespace {

using nlohmann::json;

TEST(WindowStateJson, IsCompactInKeyOrderWithEscapedTexts) {
  WindowState ws;
  ws.session_id = "a\"b\\c\nd\te\x01 ü–";
  ws.reason = Reason::LastAction;
  ws.opened_at = 1'700'000'000'123;
  ws.turns_today = 4294967295u;
  ws.opened_today = 2;
  ws.longest_turn_sec = 95;
  ws.shortest_turn_sec = 0;
  ws.keys_ready = true;
  ws.game = "vier";
  ws.onboarding = false;
  std::string out = "prefix:";
  serialize_window_state(ws, out);
  EXPECT_EQ(out,
            "prefix:{\"sessionId\":\"a\\\"b\\\\c\\nd\\te\\u0001 ü–\",\"reason\":\"lastAction\","
            "\"openedAt\":1700000000123,\"turnsToday\":4294967295,\"openedToday\":2,"
            "\"longestTurnSec\":95,\"shortestTurnSec\":0,\"keysReady\":true,"
            "\"game\":\"vier\",\"onboarding\":false,\"claudeNotFound\":false}");
}

// An ordered_json keeps insertion order, so iterating it lists the eleven fields in the order the
// serializer writes them.
TEST(WindowStateJson, KeepsTheFieldOrderAsAValue) {
  const nlohmann::ordered_json value = window_state_json(WindowState{});
  std::vector<std::string> keys;
  for (const auto& item : value.items())
    keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "reason", "openedAt", "turnsToday",
                                            "openedToday", "longestTurnSec", "shortestTurnSec",
                                            "keysReady", "game", "onboarding", "claudeNotFound"}));
}

// Closed and Manual both read "manual".
TEST(Reason, FollowsTheGate) {
  const std::pair<Gate, const char*> table[] = {{Gate::Closed, "manual"},
                                                {Gate::Open, "working"},
                                                {Gate::Trailing, "lastAction"},
                                                {Gate::Free, "free"},
                                                {Gate::Manual, "manual"}};
  for (auto [gate, text] : table)
    EXPECT_STREQ(reason_text(reason_for(gate)), text) << gate_name(gate);
}

// Matching is exact: case, a trailing blank and a trailing newline each make an id unknown.
TEST(Games, KnownIdsAreTheFiveExactly) {
  for (const char* id : {"2048", "chess", "vier", "ausfahrt", "minen"})
    EXPECT_TRUE(is_known_game(id)) << id;
  for (const char* id : {"", "Chess", "Schach", "2048 ", "vier\n", "Minen", "mine"})
    EXPECT_FALSE(is_known_game(id)) << id;
}

class PageState : public testing::Test, public test::CoreFixture {};

// A stored id that is a known game is used as it is; none, an empty one or one of another spelling
// falls back to "2048".
TEST_F(PageState, CurrentGameFallsBackTo2048) {
  const std::pair<std::optional<std::string>, std::string> table[] = {
      {"chess", "chess"}, {"minen", "minen"}, {std::nullopt, "2048"},
      {"CHESS", "2048"},  {"Schach", "2048"}, {"", "2048"}};
  for (const auto& [stored, expected] : table) {
    core->store.lock()->active_game = stored;
    EXPECT_EQ(current_game(*core), expected);
  }
}

TEST_F(PageState, IsBuiltFromTheSessionTheStoreAndTheKeyFlag) {
  // A session id with no session gives an empty optional.
  EXPECT_FALSE(window_state_for(*core, "nobody"));

  Session shown;
  shown.armed = true, shown.gate = Gate::Trailing, shown.opened_at = 12345;
  open_panel("trell-1", "s1", shown);
  {
    auto store = core->store.lock();
    store->turns_today = 3, store->opened_today = 2, store->longest_turn_sec = 80;
    store->shortest_turn_sec = 7, store->active_game = "ausfahrt";
  }
  core->keys_ready->store(true);
  WindowState ws = *window_state_for(*core, "s1");
  // Aggregate order: id, reason, opened_at, the four counts, keys_ready, game, onboarding;
  // onboarding is true while the store is not onboarded.
  EXPECT_EQ(ws,
            (WindowState{"s1", Reason::LastAction, 12345, 3, 2, 80, 7, true, "ausfahrt", true}));

  core->store.lock()->onboarded = true;
  EXPECT_FALSE(window_state_for(*core, "s1")->onboarding);
}

// The welcome card says Claude Code was not found only once the hook-up has ended without it:
// before its end nothing is known yet (the status answer's "claudeMissing" is true meanwhile).
TEST_F(PageState, ClaudeNotFoundFollowsTheHookUpsResult) {
  open_panel("trell-1", "s1");
  struct Case {
    bool done, found, not_found;
  };
  // Only done without Claude found gives true; before done the field stays false whatever found
  // says.
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false},
                       Case{false, true, false}}) {
    {
      auto report = core->setup_report.lock();
      report->done = c.done;
      report->claude_found = c.found;
    }
    const WindowState ws = *window_state_for(*core, "s1");
    EXPECT_EQ(ws.claude_not_found, c.not_found) << "done " << c.done << ", found " << c.found;
    EXPECT_EQ(window_state_json(ws)["claudeNotFound"], c.not_found);
    // The page's form carries claudeNotFound and no claudeMissing key.
    EXPECT_FALSE(window_state_json(ws).contains("claudeMissing"));
  }
}

// The session here has no opened_at, so the state's opened_at is the time it is built and lies
// between the two readings.
TEST_F(PageState, AHiddenSessionCarriesTheCurrentTime) {
  open_panel("trell-1", "s1");
  std::uint64_t before = now_ms();
  std::uint64_t opened = window_state_for(*core, "s1")->opened_at;
  EXPECT_GE(opened, before);
  EXPECT_LE(opened, now_ms());
}

TEST_F(PageState, EmitReachesOnlyTheNamedWindow) {
  FakeWindow* one = open_panel("trell-1", "s1");
  FakeWindow* two = open_panel("trell-2", "s2");
  emit_window_state(app, *core, "s1", "trell-1");
  ASSERT_EQ(one->emitted().size(), 1u);
  EXPECT_EQ(one->emitted()[0].event, "trell://state");
  EXPECT_EQ(one->emitted()[0].payload["sessionId"], "s1");
  EXPECT_EQ(one->emitted()[0].payload.size(), 11u);
  EXPECT_TRUE(two->emitted().empty());

  // An unknown session or an unknown window emits nothing.
  emit_window_state(app, *core, "gone", "trell-1"); // no such session
  emit_window_state(app, *core, "s1", "trell-9");   // no such window
  EXPECT_EQ(one->emitted().size(), 1u);
}

TEST_F(PageState, BroadcastSkipsLabelsWhoseSessionEnded) {
  FakeWindow* one = open_panel("trell-1", "s1");
  FakeWindow* two = open_panel("trell-2", "s2");
  core->sessions.lock()->erase("s2");
  FakeWindow* stray = window("trell-3");

  // run_on_main only queues the broadcast; emitting waits for run_pending, and then only windows
  // with a live session get the state.
  ASSERT_TRUE(shell.run_on_main(broadcast_state_task(app)));
  EXPECT_TRUE(one->emitted().empty()); // only queued so far
  shell.run_pending();
  EXPECT_EQ(one->emitted().size(), 1u);
  EXPECT_TRUE(two->emitted().empty());
  EXPECT_TRUE(stray->emitted().empty());
}

} // namespace
} // namespace lt
