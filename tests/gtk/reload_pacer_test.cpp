// When a page whose web process died is loaded again.
#include <gtest/gtest.h>

#include "platform/gtk/reload_pacer.hpp"

namespace lt {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

TEST(ReloadPacer, APageThatKeepsCrashingWaitsLongerEachTimeUpToAMinute) {
  ReloadPacer pacer;
  auto now = ReloadPacer::Clock::time_point{} + 1h;
  // Each crash comes 100 ms after the reload before it.
  const std::vector<ms> waits = {0ms,     1000ms,  2000ms,  4000ms,  8000ms,
                                 16000ms, 32000ms, 60000ms, 60000ms, 60000ms};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    const ms wait = pacer.crashed(now);
    EXPECT_EQ(wait, waits[i]) << "crash " << i;
    now += wait + 100ms;
  }
}

TEST(ReloadPacer, ACrashAfterACalmSpellReloadsAtOnceAgain) {
  struct Case {
    ms lived; // how long the reloaded page ran before it crashed again
    ms wait;
  };
  for (const Case& c : {Case{59999ms, 1000ms}, Case{60000ms, 0ms}, Case{10min, 0ms}}) {
    ReloadPacer pacer;
    auto now = ReloadPacer::Clock::time_point{} + 1h;
    ASSERT_EQ(pacer.crashed(now), 0ms);
    EXPECT_EQ(pacer.crashed(now + c.lived), c.wait) << c.lived.count() << " ms";
  }
}

TEST(ReloadPacer, TheCalmSpellCountsFromTheReloadNotFromTheCrash) {
  ReloadPacer pacer;
  auto now = ReloadPacer::Clock::time_point{} + 1h;
  for (int i = 0; i < 8; ++i)
    now += pacer.crashed(now) + 10ms; // the wait has grown to a minute
  // The page was loaded again a minute after the last crash and died 10 ms later: not calm.
  EXPECT_EQ(pacer.crashed(now), 60000ms);
}

} // namespace
} // namespace lt
