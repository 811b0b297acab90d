// The hook handler over the in-memory shell: answers, what each route changes, the quit rule.
#include <gtest/gtest.h>

#include "app/hook_handler.hpp"
#include "core_fixture.hpp"
#include "panels/session_panels.hpp"

namespace lt::test {
namespace {

using nlohmann::json;

// Joins gtest's fixture with CoreFixture. The helpers below drive handle_hook with its app and
// read back its core, and each test sees the in-memory shell's queued work through
// shell.run_pending().
class HookHandlerTest : public testing::Test, public CoreFixture {
protected:
  // Builds the Report a hook request would carry and returns the handler's answer. pid is always
  // 0, the session is empty, and game and on are absent unless given. A nullopt answer is one with
  // no body.
  std::optional<std::string> hook(HookRoute route, std::string session = {},
                                  std::optional<std::string> game = {},
                                  std::optional<bool> on = {}) {
    return handle_hook(app, route, Report{std::move(session), 0, std::move(game), on});
  }
  // Copies the session out while the sessions lock is held, so the caller can inspect it after the
  // lock is gone. Returns nullopt when the id is unknown.
  std::optional<Session> session(const std::string& id) {
    auto sessions = core->sessions.lock();
    auto it = sessions->find(id);
    if (it == sessions->end())
      return std::nullopt;
    return it->second;
  }
  // Writes raw JSON as a game's stored state through change_store, so the summary cases can store
  // any shape, well-formed or not.
  void store_game(const std::string& id, json state) {
    change_store(*core, [&](Persisted& p) { p.games[id] = std::move(state); });
  }
};

// With the setup flag true, claudeMissing reads false; the Arm test, which sets no report, reads
// true. No session is named, so armed and visible are false and gate is null.
TEST_F(HookHandlerTest, StatusJoinsSetupMessagesAndReportsTheClaudeTool) {
  *core->setup_report.lock() = SetupReport{{"Plugin abgelegt", "Claude Code gefunden"}, true};
  EXPECT_EQ(status_json(*core, ""),
            "{\"always\":false,\"armed\":false,\"claudeMissing\":false,\"game\":\"2048\","
            "\"gameName\":\"2048\",\"gate\":null,"
            "\"setup\":\"Plugin abgelegt \xc2\xb7 Claude Code gefunden\","
            "\"summary\":\"\",\"visible\":false}");
  *core->setup_report.lock() = SetupReport{{"nur eine"}, false};
  // A single message is passed through with no separator.
  EXPECT_EQ(json::parse(status_json(*core, ""))["setup"], "nur eine");
}

TEST_F(HookHandlerTest, SessionRoutesWithoutASessionIdDoNothing) {
  // Routes 0 to 7 are the session routes, from Arm to SessionEnd. Each one without a session id
  // answers nothing, creates no session and queues nothing.
  for (int r = 0; r <= 7; ++r) {
    EXPECT_EQ(hook(static_cast<HookRoute>(r)), std::nullopt) << r;
  }
  EXPECT_TRUE(core->sessions.lock()->empty());
  EXPECT_EQ(shell.run_pending(), 0u); // no panel update, no exit
  EXPECT_FALSE(core->quitting.load());
}

TEST_F(HookHandlerTest, ArmAnswersTheStatusAfterTheChange) {
  // The id, quote included, does not appear in the answer. The answer reports the session just
  // armed: gate manual and visible true.
  EXPECT_EQ(hook(HookRoute::Arm, "s\"1"),
            R"({"always":false,"armed":true,"claudeMissing":true,"game":"2048","gameName":"2048",)"
            R"("gate":"manual","setup":"","summary":"","visible":true})");
  EXPECT_EQ(shell.run_pending(), 1u); // the panel update
}

struct SummaryCase {
  const char* name;
  json stored;
  std::string summary; // status, switch
};

class GameSummaries : public HookHandlerTest, public testing::WithParamInterface<SummaryCase> {};

// One stored state is checked four ways: game_summary, the Switch answer, the Status answer and
// the Games listing.
TEST_P(GameSummaries, ShowInStatusSwitchAndGames) {
  store_game("chess", GetParam().stored);
  const std::string expected = GetParam().summary;
  EXPECT_EQ(game_summary(*core, "chess"), expected);
  // The summary goes through json dump, so a tab arrives escaped in the JSON answer.
  EXPECT_EQ(*hook(HookRoute::Switch, "", "chess"),
            R"({"game":"chess","gameName":"Schach","summary":)" + json(expected).dump() + "}");
  EXPECT_EQ(json::parse(*hook(HookRoute::Status))["summary"], expected);
  const std::string games = *hook(HookRoute::Games);
  // In the tab-separated Games line the summary is written raw, tab included. An empty summary is
  // replaced by the fixed placeholder text.
  const std::string line = "\xe2\x96\xb8\tchess\tSchach\t" +
                           (expected.empty() ? std::string("noch keine Partie") : expected) + "\n";
  EXPECT_NE(games.find(line), std::string::npos) << games;
}

// Only a string member named summary counts, even an empty one. A number, a missing member, an
// array or a bare string all give an empty summary, and other members such as x are ignored.
INSTANTIATE_TEST_SUITE_P(
    Stored, GameSummaries,
    testing::Values(SummaryCase{"text", json{{"summary", "Zug 12\tWeiß"}, {"x", 1}},
                                "Zug 12\tWeiß"},
                    SummaryCase{"empty_text", json{{"summary", ""}}, ""},
                    SummaryCase{"number", json{{"summary", 5}}, ""},
                    SummaryCase{"no_member", json{{"felder", json::array()}}, ""},
                    SummaryCase{"not_an_object", json::array({"summary"}), ""},
                    SummaryCase{"a_string", json("summary"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HookHandlerTest, SwitchStoresAKnownGameAndBroadcasts) {
  // minen is a known game id, so it is stored and one state broadcast is queued.
  EXPECT_EQ(hook(HookRoute::Switch, "", "minen"),
            R"({"game":"minen","gameName":"Minen","summary":""})");
  EXPECT_EQ(stored().active_game, "minen");
  EXPECT_EQ(shell.run_pending(), 1u); // the state broadcast

  // Unknown ids, a differently-cased one and an empty one change nothing. The answer still names
  // the active game.
  for (const char* game : {"Chess", "", "tetris"}) {
    const auto answer = hook(HookRoute::Switch, "", game);
    EXPECT_EQ(json::parse(*answer)["game"], "minen") << game;
  }
  // Switch with no game at all just reports the current one.
  EXPECT_EQ(json::parse(*hook(HookRoute::Switch))["gameName"], "Minen");
  EXPECT_EQ(stored().active_game, "minen");
  EXPECT_EQ(shell.run_pending(), 0u);
}

// With on absent, Always turns the mode on and writes 1 to the always file. No session id means no
// session is created.
TEST_F(HookHandlerTest, AlwaysSwitchesTheModeAndArmsTheSession) {
  EXPECT_EQ(hook(HookRoute::Always), R"({"always":true})");
  EXPECT_TRUE(stored().always);
  EXPECT_EQ(read_file(dir / "always"), "1");
  EXPECT_TRUE(core->sessions.lock()->empty());

  // Given a session id, Always also arms that session with a manual gate.
  EXPECT_EQ(hook(HookRoute::Always, "s1"), R"({"always":true})");
  ASSERT_TRUE(session("s1"));
  EXPECT_TRUE(session("s1")->armed);
  EXPECT_EQ(session("s1")->gate, Gate::Manual);

  EXPECT_EQ(hook(HookRoute::Always, "s1", std::nullopt, false), R"({"always":false})");
  EXPECT_FALSE(stored().always);
  EXPECT_FALSE(std::filesystem::exists(dir / "always"));
  EXPECT_TRUE(session("s1")->armed); // switching off arms, disarms or hides nothing
}

TEST_F(HookHandlerTest, TurnStartArmsOnlyFreshSessionsInAlwaysMode) {
  struct Case {
    bool always;
    bool disarmed_before;
    bool armed_after;
  };
  // Each case gets its own session. In always mode a fresh session is armed; in always mode after
  // an earlier disarm it stays disarmed; without always mode nothing is armed.
  const std::vector<Case> cases = {{true, false, true}, {true, true, false}, {false, false, false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "s" + std::to_string(n++);
    change_store(*core, [&](Persisted& p) { p.always = c.always; });
    if (c.disarmed_before) {
      auto sessions = core->sessions.lock();
      // Disarming before the first turn creates the session as disarmed, and that is what keeps
      // always mode from arming it.
      hook_disarm(*sessions, id, 0);
    }
    hook(HookRoute::TurnStart, id);
    ASSERT_TRUE(session(id));
    EXPECT_EQ(session(id)->armed, c.armed_after) << id;
    // TurnStart opens the gate whether or not it armed.
    EXPECT_EQ(session(id)->gate, Gate::Open) << id;
    EXPECT_EQ(session_visible(*session(id)), c.armed_after) << id;
  }
  // Of the three cases only the first armed, so the counter went from 0 to 1.
  EXPECT_EQ(stored().turns_today, 1u); // only the armed session's turn counts
}

TEST_F(HookHandlerTest, DisarmOfTheLastArmedSessionQuitsWithCodeZero) {
  hook(HookRoute::Arm, "a");
  hook(HookRoute::Arm, "b");
  // b is still armed, so the disarm of a neither quits nor answers.
  EXPECT_EQ(hook(HookRoute::Disarm, "a"), std::nullopt);
  EXPECT_FALSE(core->quitting.load());

  change_store(*core, [](Persisted& p) { p.always = true; });
  // b was the last armed session, but always mode is on.
  EXPECT_EQ(hook(HookRoute::Disarm, "b"), std::nullopt);
  EXPECT_FALSE(core->quitting.load()); // always mode keeps the host
  shell.run_pending();
  EXPECT_FALSE(shell.exit_code());

  change_store(*core, [](Persisted& p) { p.always = false; });
  // Only the disarm that ends the host answers, and says so.
  EXPECT_EQ(hook(HookRoute::Disarm, "never-seen"), R"({"quitting":true})");
  EXPECT_TRUE(core->quitting.load());
  // The unknown id is recorded as a disarmed session rather than ignored.
  EXPECT_TRUE(session("never-seen"));
  EXPECT_FALSE(session("never-seen")->armed);
  shell.run_pending();
  // The exit runs as a queued task, with code 0.
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(HookHandlerTest, SessionEndRemovesTheSessionAndQueuesItsPanelUpdate) {
  hook(HookRoute::Arm, "s1");
  // Runs Arm's panel update first, so the count below holds only SessionEnd's tasks.
  shell.run_pending();
  EXPECT_EQ(hook(HookRoute::SessionEnd, "s1"), std::nullopt);
  EXPECT_FALSE(session("s1"));
  // The panel update, then the window's own removal after its close.
  EXPECT_EQ(shell.run_pending(), 2u);
  EXPECT_EQ(shell.window_labels(), std::vector<std::string>{});
  // Ending an unknown session answers nothing and queues nothing.
  EXPECT_EQ(hook(HookRoute::SessionEnd, "s1"), std::nullopt);
  EXPECT_EQ(shell.run_pending(), 0u); // nothing left to remove
}

TEST(EndSession, DeltaSaysRemovedOnlyForAKnownSession) {
  SessionMap sessions;
  hook_turn_start(sessions, "s1", 7);
  TurnDelta removed;
  removed.removed = true;
  removed.changed = true;
  // A known session gives a delta with both removed and changed set. A second end finds nothing
  // and gives the default delta.
  EXPECT_EQ(end_session(sessions, "s1"), removed);
  EXPECT_TRUE(sessions.empty());
  EXPECT_EQ(end_session(sessions, "s1"), TurnDelta{});
}

TEST_F(HookHandlerTest, PanelUpdateIsQueuedOnlyForAChange) {
  // A default delta, neither changed nor removed, queues no task.
  request_panel_update(app, "s1", TurnDelta{});
  EXPECT_EQ(shell.run_pending(), 0u);
  TurnDelta changed;
  changed.changed = true;
  request_panel_update(app, "s1", changed);
  TurnDelta removed;
  removed.removed = true;
  request_panel_update(app, "s2", removed); // another session: an update of s1 waits already
  EXPECT_EQ(shell.run_pending(), 2u);
}

// A size waiting in pending_size is written to the store's width and height when the session's
// panel update finds it hidden. The pending value is then cleared.
TEST_F(HookHandlerTest, HiddenSessionUpdateCommitsThePendingSize) {
  *core->pending_size.lock() = PendingSize{500, 600, std::chrono::steady_clock::now()};
  hook(HookRoute::Disarm, "s1"); // hidden afterwards
  shell.run_pending();
  EXPECT_EQ(stored().width, 500);
  EXPECT_EQ(stored().height, 600);
  EXPECT_FALSE(core->pending_size.lock()->has_value());
}

} // namespace
} // namespace lt::test
