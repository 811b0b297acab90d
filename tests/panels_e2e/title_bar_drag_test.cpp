// Dragging a real panel by its title bar as fast as a hand does: the panel ends where the pressed
// point was carried, whatever the speed and direction, and never leaves the work area; on openbox
// with and without a compositing manager, and with no window manager at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "../stand_in_programs.hpp"
#include "game_panel.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;

// The title bar pressed at (x, y) and carried by (dx, dy) in eight steps 30 ms apart, then let
// go: one xdotool run, so that nothing but the steps' pauses lies between them.
void fast_drag(int x, int y, int dx, int dy) {
  std::vector<std::string> argv{"xdotool", "mousemove", std::to_string(x), std::to_string(y),
                                "mousedown", "1"};
  for (int step = 1; step <= 8; ++step)
    argv.insert(argv.end(), {"sleep", "0.03", "mousemove", std::to_string(x + dx * step / 8),
                             std::to_string(y + dy * step / 8)});
  argv.insert(argv.end(), {"mouseup", "1"});
  run_tool(argv);
}

struct Desktop {
  const char* name;
  bool window_manager, compositor;
};

class TitleBarDrag : public GamePanelTest, public ::testing::WithParamInterface<Desktop> {
protected:
  TitleBarDrag()
      : GamePanelTest("2048", {std::nullopt, GetParam().compositor, GetParam().window_manager}) {}

  // The panel of a session in a terminal, placed on it as Claude Code's sessions are.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(seed());
    ASSERT_FALSE(open_xterm("terminal", "100x30+60+200", {stand_ins_.waiting_claude()}).empty());
    ASSERT_TRUE(eventually([&] { return !stand_ins_.read("pid").empty(); }));
    ASSERT_NO_FATAL_FAILURE(restart_host());
    ASSERT_EQ(hook("/arm", "drag", std::stoi(stand_ins_.read("pid"))).status, 200);
    ASSERT_TRUE(shown_board()) << "the panel never drew its page\n" << host().stderr_text();
  }

  // The panel's place once it has stood still for a moment.
  Geometry settled() {
    std::optional<Geometry> last, now;
    eventually(
        [&] {
          last = now;
          now = geometry(panel());
          return last && now && last->x == now->x && last->y == now->y;
        },
        5s);
    return now.value_or(Geometry{});
  }

  // Drags the panel fast by (dx, dy), pressed on its wordmark; answers where it came to rest.
  Geometry drag(int dx, int dy) {
    const Geometry from = settled();
    fast_drag(from.x + 120, from.y + 16, dx, dy);
    return settled();
  }

  StandInDir stand_ins_;
};

TEST_P(TitleBarDrag, ThePanelEndsWhereThePointerCarriedIt) {
  // From (300, 150) each way stays on the screen.
  const Geometry start = settled();
  const Geometry ready = drag(300 - start.x, 150 - start.y);
  ASSERT_NEAR(ready.x, 300, 2);
  ASSERT_NEAR(ready.y, 150, 2);
  struct Way {
    int dx, dy;
  };
  for (Way way : {Way{300, 150}, Way{-300, -150}, Way{240, -120}, Way{-240, 120}}) {
    const Geometry before = settled();
    const Geometry after = drag(way.dx, way.dy);
    const std::string what = "by (" + std::to_string(way.dx) + ", " + std::to_string(way.dy) +
                             ") from " + std::to_string(before.x) + "," + std::to_string(before.y) +
                             " to " + std::to_string(after.x) + "," + std::to_string(after.y);
    EXPECT_NEAR(after.x, before.x + way.dx, 2) << what;
    EXPECT_NEAR(after.y, before.y + way.dy, 2) << what;
    // The display has no panels of its own: the work area is the whole screen of 1280 × 800.
    EXPECT_TRUE(after.x >= 0 && after.y >= 0 && after.x + after.width <= 1280 &&
                after.y + after.height <= 800)
        << what;
  }
}

TEST_P(TitleBarDrag, ADragPastTheScreensEdgeStopsThePanelAtTheEdge) {
  const Geometry corner = drag(2000, 2000);
  EXPECT_EQ(corner.x, 1280 - corner.width);
  EXPECT_EQ(corner.y, 800 - corner.height);
  // Back from there, the panel follows the pointer from where it held the panel.
  const Geometry back = drag(-200, -100);
  EXPECT_NEAR(back.x, corner.x - 200, 2);
  EXPECT_NEAR(back.y, corner.y - 100, 2);
  const Geometry top_left = drag(-2000, -2000);
  EXPECT_EQ(top_left.x, 0);
  EXPECT_EQ(top_left.y, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, TitleBarDrag,
                         ::testing::Values(Desktop{"Openbox", true, false},
                                           Desktop{"OpenboxWithXcompmgr", true, true},
                                           Desktop{"NoWindowManager", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lt::test
