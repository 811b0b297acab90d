// The first panel after the host starts is never on screen before its page has drawn: from the
// moment its window maps, every look at the screen shows either nothing of the panel or the
// panel with its game. Asked for with "!trell" (/arm) or shown by itself in "always" mode at the
// start of a turn, with and without a compositing manager (which fades it in by its opacity).
// Only a page slower than the bound (first_frame.hpp) may be shown before it drew: on a machine
// that busy the test says so instead of failing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "first_look.hpp"
#include "game_panel.hpp"

namespace lt::test {
namespace {

// How long the host holds a panel for its page at most: FirstFrameHold::BOUND (in the GTK shell's
// platform/gtk/first_frame.hpp, which this program does not link).
constexpr std::chrono::milliseconds BOUND{2000};

struct FirstPanelCase {
  const char* name;
  bool compositor;
  bool always;       // "always" mode stored: the turn's start shows the panel
  const char* route; // the hook that shows it
  int status;        // that hook's answer
};

nlohmann::json state_for(const FirstPanelCase& c) {
  nlohmann::json state = seeded_state("2048");
  state["always"] = c.always;
  return state;
}

class FirstPanel : public GamePanelTest, public ::testing::WithParamInterface<FirstPanelCase> {
protected:
  FirstPanel() : GamePanelTest("2048", {state_for(GetParam()), GetParam().compositor}) {}
};

TEST_P(FirstPanel, ShowsItsGameInItsFirstVisibleLook) {
  const FirstPanelCase& c = GetParam();
  const FirstLook look =
      watch_first_look("trell-1", [&] { EXPECT_EQ(hook(c.route, "s1").status, c.status); });
  ASSERT_TRUE(look.appeared) << host().stderr_text();
  EXPECT_GT(look.drawn_after.count(), 0.0) << "the game never showed";
  const auto held = look.visible_after - look.mapped_after;
  if (held >= BOUND - std::chrono::milliseconds(100)) {
    std::printf("the page took longer than the bound to draw: shown %.2f s after the map\n",
                held.count());
    return;
  }
  EXPECT_TRUE(look.drawn_when_visible)
      << "first seen " << look.visible_after.count() << " s after the hook, without its game";
  EXPECT_EQ(look.undrawn_looks, 0) << "of " << look.looks << " looks";
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, FirstPanel,
    ::testing::Values(FirstPanelCase{"ArmedWithoutCompositor", false, false, "/arm", 200},
                      FirstPanelCase{"ArmedWithCompositor", true, false, "/arm", 200},
                      FirstPanelCase{"AlwaysWithoutCompositor", false, true, "/turn/start", 204},
                      FirstPanelCase{"AlwaysWithCompositor", true, true, "/turn/start", 204}),
    [](const ::testing::TestParamInfo<FirstPanelCase>& info) { return info.param.name; });

} // namespace
} // namespace lt::test
