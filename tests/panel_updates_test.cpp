// Panel updates waiting for the main thread: changes join the one waiting, a removal stays a step
// of its own.
#include "domain/panel_updates.hpp"

#include <gtest/gtest.h>

#include "turn_deltas.hpp"

namespace lt {
namespace {

// change(true) is a change that made the panel visible; removal() is the session's removal.
TurnDelta change(bool opened = false) { return test::changed_delta(opened); }
TurnDelta removal() { return test::removed_delta(); }

// add answers true only when the session had nothing waiting, the moment to queue one task; take
// hands over the joined steps: changes merge keeping a visible flag, a removal drops what came
// before it, and changes after a removal follow it as one more step.
TEST(PendingPanelUpdates, ChangesWhileOneWaitsJoinItAndARemovalStaysFirst) {
  struct Case {
    const char* what;
    std::vector<TurnDelta> added;
    std::vector<TurnDelta> taken;
  };
  const Case cases[] = {
      {"one change", {change()}, {change()}},
      {"a panel that became visible at any point is placed", {change(true), change(), change()},
       {change(true)}},
      {"everything before a removal is moot", {change(true), change(), removal()}, {removal()}},
      {"a session ended and started again: close, then the later changes",
       {change(), removal(), change(), change(true)},
       {removal(), change(true)}},
      {"removed twice", {removal(), change(true), removal()}, {removal()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PendingPanelUpdates pending;
    for (std::size_t i = 0; i < c.added.size(); ++i)
      EXPECT_EQ(pending.add("s1", c.added[i]), i == 0) << "add " << i;
    EXPECT_EQ(pending.waiting(), 1u);
    EXPECT_EQ(pending.take("s1"), c.taken);
    EXPECT_EQ(pending.waiting(), 0u);
    EXPECT_TRUE(pending.take("s1").empty());
  }
}

// Each session waits on its own, and after take the next add for it answers true again.
TEST(PendingPanelUpdates, SessionsWaitApartAndATakenOneIsQueuedAgainByItsNextChange) {
  PendingPanelUpdates pending;
  EXPECT_TRUE(pending.add("s1", change()));
  EXPECT_TRUE(pending.add("s2", change(true)));
  EXPECT_FALSE(pending.add("s1", change()));
  EXPECT_EQ(pending.waiting(), 2u);
  EXPECT_EQ(pending.take("s2"), std::vector<TurnDelta>{change(true)});
  EXPECT_TRUE(pending.add("s2", change()));
  EXPECT_EQ(pending.take("s1"), std::vector<TurnDelta>{change()});
}

} // namespace
} // namespace lt
