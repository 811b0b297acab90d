// Session transitions and the turn statistics.
#include <gtest/gtest.h>

#include <functional>

#include "domain/core.hpp"
#include "domain/sessions.hpp"
#include "domain/store.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

// Table-driven tests run each session transition on a map holding at most the one session "s" and
// compare both the returned TurnDelta and the session left behind. Hook transitions get the fixed
// PID through a wrapper, page transitions get only the id and time, so one Transition type serves
// the whole table. Separate tests check that page transitions never create a session, how
// session_entry treats the pid it is given, and how apply_turn_delta folds deltas into the
// persisted day counters: it rolls them over on a new day, and a delta that counts nothing writes
// no file.
constexpr std::uint64_t NOW = 1'700'000'000'000;
constexpr std::int32_t PID = 4711;
using Transition = std::function<TurnDelta(SessionMap&, const std::string&, std::uint64_t)>;

// Fixes the pid argument to PID, so a hook function fits the three-argument Transition signature
// shared with page transitions.
Transition hook(TurnDelta (*fn)(SessionMap&, const std::string&, std::int32_t, std::uint64_t)) {
  return
      [fn](SessionMap& m, const std::string& id, std::uint64_t now) { return fn(m, id, PID, now); };
}
Transition page(TurnDelta (*fn)(SessionMap&, const std::string&, std::uint64_t)) {
  return [fn](SessionMap& m, const std::string& id, std::uint64_t now) { return fn(m, id, now); };
}

// Holds only the fields the table varies; every other Session field comes from session() below, so
// a transition that touched id or pid would fail the comparison.
struct State {
  bool armed = false, dismissed = false, disarmed = false;
  Gate gate = Gate::Closed;
  std::optional<std::uint64_t> opened_at, turn_started_at;
};

Session session(const State& s) {
  Session out;
  out.id = "s";
  out.pid = PID;
  out.armed = s.armed, out.dismissed = s.dismissed, out.disarmed = s.disarmed;
  out.gate = s.gate;
  out.opened_at = s.opened_at, out.turn_started_at = s.turn_started_at;
  return out;
}

// Expected deltas always have changed set. ended is whole seconds, truncated: in the table a turn
// started 90'999 ms before NOW ends with 90, one started 900 ms before with 0, and one started
// 60'000 ms after NOW (clock set back) also with 0 rather than a wrapped value.
TurnDelta delta(bool opened = false, std::optional<std::uint32_t> ended = std::nullopt,
                bool turn_started = false) {
  TurnDelta d;
  d.changed = true;
  d.opened = opened;
  d.ended_secs = ended;
  d.turn_started = turn_started;
  return d;
}

struct TransitionCase {
  const char* name;
  std::optional<State> before; // none: the session does not exist yet
  Transition run;
  State after;
  TurnDelta expected;
};

const State HIDDEN{};
// Small timestamps 5 and 7, far from NOW, let each row show whether a transition kept a value or
// replaced it with NOW.
const State ARMED_OPEN{true, false, false, Gate::Open, 5, 7};

class Transitions : public testing::TestWithParam<TransitionCase> {};

TEST_P(Transitions, ChangeTheSessionAndReportWhatHappened) {
  const TransitionCase& c = GetParam();
  SessionMap map;
  // With no before state the map stays empty, so the transition itself must create "s"; the
  // assertion below then requires every row to leave the entry in place.
  if (c.before)
    map["s"] = session(*c.before);
  TurnDelta d = c.run(map, "s", NOW);
  EXPECT_EQ(d, c.expected);
  ASSERT_EQ(map.count("s"), 1u);
  EXPECT_EQ(map["s"], session(c.after));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Transitions, testing::Values(
  TransitionCase{"arm_new", std::nullopt, hook(hook_arm), {true, false, false, Gate::Manual, NOW, {}}, delta(true)},
  TransitionCase{"arm_again_keeps_opening", State{true, false, false, Gate::Manual, 5, {}}, hook(hook_arm), {true, false, false, Gate::Manual, 5, {}}, delta()},
  TransitionCase{"arm_dismissed_open", State{true, true, true, Gate::Open, {}, 7}, hook(hook_arm), {true, false, false, Gate::Open, NOW, 7}, delta(true)},
  TransitionCase{"disarm_visible", State{true, false, false, Gate::Free, 5, 7}, hook(hook_disarm), {false, false, true, Gate::Closed, {}, 7}, delta()},
  TransitionCase{"free_hidden", State{false, true, true, Gate::Trailing, {}, {}}, hook(hook_free), {true, false, false, Gate::Free, NOW, {}}, delta(true)},
  TransitionCase{"start_unknown_unarmed", std::nullopt, hook(hook_turn_start), {false, false, false, Gate::Open, {}, {}}, delta()},
  TransitionCase{"start_armed_closed", State{true, false, false, Gate::Closed, {}, {}}, hook(hook_turn_start), {true, false, false, Gate::Open, NOW, NOW}, delta(true, {}, true)},
  TransitionCase{"start_again_replaces_start", ARMED_OPEN, hook(hook_turn_start), {true, false, false, Gate::Open, 5, NOW}, delta(false, {}, true)},
  TransitionCase{"start_free_stays_free", State{true, false, false, Gate::Free, 5, {}}, hook(hook_turn_start), {true, false, false, Gate::Free, 5, NOW}, delta(false, {}, true)},
  TransitionCase{"start_dismissed_shows_again", State{true, true, false, Gate::Open, {}, {}}, hook(hook_turn_start), {true, false, false, Gate::Open, NOW, NOW}, delta(true, {}, true)},
  TransitionCase{"start_armed_trailing_no_opening", State{true, false, false, Gate::Trailing, {}, {}}, hook(hook_turn_start), {true, false, false, Gate::Open, {}, NOW}, delta(false, {}, true)},
  TransitionCase{"resume_closed", State{true, false, false, Gate::Closed, {}, {}}, hook(hook_turn_resume), {true, false, false, Gate::Open, NOW, {}}, delta(true)},
  TransitionCase{"resume_manual", State{true, false, false, Gate::Manual, 5, {}}, hook(hook_turn_resume), {true, false, false, Gate::Open, 5, {}}, delta()},
  TransitionCase{"resume_trailing_stays", State{true, false, false, Gate::Trailing, 5, {}}, hook(hook_turn_resume), {true, false, false, Gate::Trailing, 5, {}}, delta()},
  TransitionCase{"resume_dismissed_stays_hidden", State{true, true, false, Gate::Closed, {}, {}}, hook(hook_turn_resume), {true, true, false, Gate::Open, {}, {}}, delta()},
  TransitionCase{"interrupt_open", ARMED_OPEN, hook(hook_turn_interrupt), {true, false, false, Gate::Closed, {}, 7}, delta()},
  TransitionCase{"interrupt_free_stays", State{true, false, false, Gate::Free, 5, {}}, hook(hook_turn_interrupt), {true, false, false, Gate::Free, 5, {}}, delta()},
  TransitionCase{"stop_timed", State{true, false, false, Gate::Open, 5, NOW - 90'999}, hook(hook_turn_stop), {true, false, false, Gate::Trailing, 5, {}}, delta(false, 90u)},
  TransitionCase{"stop_under_a_second", State{true, false, false, Gate::Open, 5, NOW - 900}, hook(hook_turn_stop), {true, false, false, Gate::Trailing, 5, {}}, delta(false, 0u)},
  TransitionCase{"stop_clock_set_back", State{true, false, false, Gate::Open, 5, NOW + 60'000}, hook(hook_turn_stop), {true, false, false, Gate::Trailing, 5, {}}, delta(false, 0u)},
  TransitionCase{"stop_free_stays_free", State{true, false, false, Gate::Free, 5, NOW - 2'000}, hook(hook_turn_stop), {true, false, false, Gate::Free, 5, {}}, delta(false, 2u)},
  TransitionCase{"stop_closed_untimed_shows", State{true, false, false, Gate::Closed, {}, {}}, hook(hook_turn_stop), {true, false, false, Gate::Trailing, NOW, {}}, delta(true)},
  TransitionCase{"stop_unarmed_stays_hidden", State{false, false, false, Gate::Open, {}, {}}, hook(hook_turn_stop), {false, false, false, Gate::Trailing, {}, {}}, delta()},
  TransitionCase{"dismiss_free", State{true, false, false, Gate::Free, 5, {}}, page(dismiss_session), {true, false, false, Gate::Closed, {}, {}}, delta()},
  TransitionCase{"dismiss_open", ARMED_OPEN, page(dismiss_session), {true, true, false, Gate::Open, {}, 7}, delta()},
  TransitionCase{"close_trailing", State{true, false, false, Gate::Trailing, 5, {}}, page(close_trailing_gate), {true, false, false, Gate::Closed, {}, {}}, delta()},
  TransitionCase{"close_open_changes_nothing", ARMED_OPEN, page(close_trailing_gate), ARMED_OPEN, delta()}
), [](const testing::TestParamInfo<TransitionCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(PageTransitions, NeverCreateASession) {
  // On an id the map lacks, both page transitions must return the all-false TurnDelta{} and insert
  // nothing.
  for (auto run : {page(dismiss_session), page(close_trailing_gate)}) {
    SessionMap map;
    EXPECT_EQ(run(map, "gone", NOW), TurnDelta{});
    EXPECT_TRUE(map.empty());
  }
}

TEST(SessionEntry, KeepsAKnownPidAgainstZeroOrNegative) {
  SessionMap map;
  // The first call creates the entry, so even a negative pid is stored as given.
  EXPECT_EQ(session_entry(map, "a", -5).pid, -5); // a new session stores what it is given
  EXPECT_EQ(session_entry(map, "a", 4711).pid, 4711);
  // Once a pid is known, 0 and negative values leave it as 4711, while a different positive pid
  // such as 99 replaces it.
  EXPECT_EQ(session_entry(map, "a", 0).pid, 4711);
  EXPECT_EQ(session_entry(map, "a", -1).pid, 4711);
  EXPECT_EQ(session_entry(map, "a", 99).pid, 99);
  // Every call used the id "a", so all of them found or made the same single entry.
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map["a"].id, "a");
}

// Each test gets its own temporary directory, so the existence of "state.json" tells whether a
// save happened.
class TurnStatistics : public testing::Test {
protected:
  test::TempDir dir;
  Core core{dir / "state.json", Persisted{}, dir.path()};

  // Setting today's date keeps apply_turn_delta from rolling the counters over in the middle of a
  // test.
  void SetUp() override { core.store.lock()->day = today_string(); }
  // Flushing first makes any pending save land in the file before it is read back.
  Persisted stored() {
    core.saver.flush();
    return load_persisted(dir / "state.json");
  }
};

TEST_F(TurnStatistics, CountsTurnsOpeningsAndKeepsLongestAndShortest) {
  TurnDelta start = delta(true, {}, true);
  apply_turn_delta(core, start);
  // Traced: 30 becomes the shortest, then 0 replaces it; since 0 counts as unset, 90 takes the
  // place and 12 then beats 90, giving longest 90 and shortest 12.
  for (std::uint32_t secs : {30u, 0u, 90u, 12u}) {
    TurnDelta stop = delta();
    stop.ended_secs = secs;
    apply_turn_delta(core, stop);
  }
  Persisted p = stored();
  // Only the one start delta counts a turn and an opening; the four stop deltas add only
  // durations.
  EXPECT_EQ(p.turns_today, 1u);
  EXPECT_EQ(p.opened_today, 1u);
  EXPECT_EQ(p.longest_turn_sec, 90u);
  EXPECT_EQ(p.shortest_turn_sec, 12u); // a 0-second turn reads as "none yet" afterwards
  // The saved file and the in-memory store must agree.
  EXPECT_EQ(p, store_snapshot(core));
}

TEST_F(TurnStatistics, ADeltaThatCountsNothingWritesNothing) {
  // changed and removed are set, but nothing is opened, started or ended, so there is nothing to
  // count.
  TurnDelta d = delta();
  d.removed = true;
  // A stale day would force a roll-over if this delta were applied as a counting change.
  core.store.lock()->day = "1999-12-31";
  apply_turn_delta(core, d);
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));
  EXPECT_EQ(store_snapshot(core).day, "1999-12-31"); // no roll-over either
}

TEST_F(TurnStatistics, TheFirstChangeOfANewDayStartsTheCountersAgain) {
  {
    // The block releases the store lock before apply_turn_delta has to take it.
    auto store = core.store.lock();
    store->day = "1999-12-31";
    store->turns_today = 41, store->opened_today = 9, store->longest_turn_sec = 600;
    store->shortest_turn_sec = 4;
  }
  // One turn start on a stale day: the day becomes today and the counters start again, so turns is
  // 1 and the rest 0.
  apply_turn_delta(core, delta(false, {}, true));
  Persisted p = stored();
  EXPECT_EQ(p.day, today_string());
  EXPECT_EQ(p.turns_today, 1u);
  // The sum is zero only if all three counters were reset together.
  EXPECT_EQ(p.opened_today + p.longest_turn_sec + p.shortest_turn_sec, 0u);
}

} // namespace
} // namespace lt
