// The real host on a private display with a window manager and a compositor, driven over HTTP;
// its panel windows checked from outside as a user's tools see them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_panel.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;

// 2048 current with a board whose two tiles sit in the left column, so that a swipe to the right
// is always a counted move.
constexpr const char* STORED_2048 = R"({
  "best": 0, "nextId": 3, "over": false, "score": 0, "summary": "0 Punkte",
  "tiles": [{"col": 0, "row": 0, "id": 1, "value": 2, "fresh": false, "merged": false},
            {"col": 0, "row": 2, "id": 2, "value": 4, "fresh": false, "merged": false}],
  "won": false})";

std::string shot_name(const std::string& what) {
  return "panels-" + what + "-" + std::to_string(getpid());
}

class SessionPanelWindows : public GamePanelTest {
protected:
  SessionPanelWindows()
      : GamePanelTest("2048", {seeded_state("2048", nlohmann::json::parse(STORED_2048)), true}) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(seed());
    // A normal window that has the keyboard focus, as the user's terminal would.
    terminal_ = open_xterm("terminal", "80x24+40+40");
    ASSERT_FALSE(terminal_.empty());
    run_tool({"xdotool", "windowactivate", "--sync", terminal_});
    ASSERT_NO_FATAL_FAILURE(restart_host());
  }

  // Waits for the panel with `label` and for its page to have drawn (more than a few colours).
  std::string wait_for_panel(const std::string& label, std::string* shot = nullptr) {
    std::string panel;
    if (!eventually([&] { return !(panel = this->panel(label)).empty(); }))
      return "";
    std::string png;
    eventually([&] {
      auto g = geometry(panel);
      png = screenshot(shot_name(label));
      return g && g->viewable && colours_in(png, *g) > 20;
    });
    if (shot)
      *shot = png;
    return panel;
  }

  std::string terminal_;
};

TEST_F(SessionPanelWindows, ArmShowsAFloatingPanelThatLeavesTheFocusAlone) {
  ASSERT_EQ(hook("/arm", "s1").status, 200);
  std::string png;
  const std::string panel = wait_for_panel("trell-1", &png);
  ASSERT_FALSE(panel.empty()) << host().stderr_text();
  auto g = geometry(panel);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->viewable);
  EXPECT_EQ(g->width, 384);
  EXPECT_EQ(g->height, 480);
  EXPECT_GT(colours_in(png, *g), 20) << "the page did not draw: " << png;

  EXPECT_NE(property(panel, "WM_HINTS").find("accepts input or input focus: False"),
            std::string::npos);
  const std::string state = property(panel, "_NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << state;
  EXPECT_NE(property(panel, "_NET_WM_WINDOW_TYPE").find("UTILITY"), std::string::npos);
  EXPECT_EQ(active_window(), terminal_) << "the panel took the focus";

  // Above the normal window even after that window is raised.
  run_tool({"xdotool", "windowactivate", "--sync", terminal_});
  run_tool({"xdotool", "windowraise", terminal_});
  auto order = stacking();
  auto at = [&](const std::string& id) { return std::find(order.begin(), order.end(), id); };
  ASSERT_NE(at(panel), order.end());
  EXPECT_GT(at(panel), at(terminal_));
}

TEST_F(SessionPanelWindows, ACountedMoveAfterTheTurnFadesThePanelOutAndClicksPassThrough) {
  ASSERT_EQ(hook("/turn/start", "s1").status, 204);
  ASSERT_EQ(hook("/arm", "s1").status, 200);
  const std::string panel = wait_for_panel("trell-1");
  ASSERT_FALSE(panel.empty()) << host().stderr_text();
  auto g = *geometry(panel);
  ASSERT_EQ(hook("/turn/stop", "s1").status, 204);

  // A normal window right under the panel, to catch the clicks that pass through it.
  const std::string below = open_xterm("below", "");
  ASSERT_FALSE(below.empty());
  run_tool({"xdotool", "windowmove", "--sync", below, std::to_string(g.x - 20),
            std::to_string(g.y - 20)});
  run_tool({"xdotool", "windowsize", "--sync", below, std::to_string(g.width + 40),
            std::to_string(g.height + 40)});
  run_tool({"xdotool", "windowactivate", "--sync", terminal_});
  EXPECT_EQ(property(panel, "_NET_WM_WINDOW_OPACITY"), "") << "fully opaque while shown";

  // Swipe right on the board: the page stores the move with game_apply, which ends the turn.
  const int y = g.y + g.height / 2, x0 = g.x + g.width / 4, x1 = g.x + 3 * g.width / 4;
  run_tool({"xdotool", "mousemove", std::to_string(x0), std::to_string(y), "mousedown", "1"});
  for (int x = x0; x <= x1; x += 40)
    run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  run_tool({"xdotool", "mouseup", "1"});
  EXPECT_EQ(active_window(), terminal_) << "playing took the focus";

  ASSERT_TRUE(eventually([&] {
    return property(panel, "_NET_WM_WINDOW_OPACITY").find("= 0\n") != std::string::npos;
  })) << property(panel, "_NET_WM_WINDOW_OPACITY");
  std::this_thread::sleep_for(300ms); // the fade takes 0.14 s
  const std::string faded = screenshot(shot_name("faded"));
  auto after = geometry(panel);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->viewable) << "a faded panel stays mapped";
  EXPECT_LT(colours_in(faded, g), 8) << "the panel still shows: " << faded;

  click_at(g.x + g.width / 2, g.y + g.height / 2);
  EXPECT_TRUE(eventually([&] { return active_window() == below; }, 3s))
      << "the click did not reach the window below";
}

TEST_F(SessionPanelWindows, SessionEndClosesThePanelAndLabelsAreNeverReused) {
  ASSERT_EQ(hook("/arm", "s1").status, 200);
  ASSERT_FALSE(wait_for_panel("trell-1").empty()) << host().stderr_text();
  ASSERT_EQ(hook("/arm", "s2").status, 200);
  const std::string second = wait_for_panel("trell-2");
  ASSERT_FALSE(second.empty()) << "a second session gets its own panel";

  ASSERT_EQ(hook("/session/end", "s1").status, 204);
  EXPECT_TRUE(eventually([&] { return window_with_role("lumatrellis", "trell-1").empty(); }));
  EXPECT_FALSE(window_with_role("lumatrellis", "trell-2").empty());

  // The same session id again: a new session, a new label.
  ASSERT_EQ(hook("/arm", "s1").status, 200);
  EXPECT_FALSE(wait_for_panel("trell-3").empty());
  EXPECT_TRUE(host().running());
  // Standard error is the host's diagnostic channel: closing panels leaves no toolkit noise.
  const std::string err = host().stderr_text();
  EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
  EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
}

// Two panels close one right after the other: the first leaves its web view for the next panel,
// the second finds one kept already. Neither close, nor the quit after them, writes a toolkit
// warning.
struct TwoClose {
  const char* name;
  bool processes_end; // the watcher finds both sessions' processes gone; else "/session/end"
};

void PrintTo(const TwoClose& how, std::ostream* os) {
  *os << how.name;
}

class TwoPanelsClosing : public SessionPanelWindows,
                         public ::testing::WithParamInterface<TwoClose> {};

TEST_P(TwoPanelsClosing, OneAfterTheOtherAndTheQuitWriteNoToolkitWarning) {
  auto first = std::make_unique<Spawned>(std::vector<std::string>{"sleep", "600"});
  auto second = std::make_unique<Spawned>(std::vector<std::string>{"sleep", "600"});
  ASSERT_GT(first->pid(), 0);
  ASSERT_GT(second->pid(), 0);
  ASSERT_EQ(hook("/arm", "s1", first->pid()).status, 200);
  ASSERT_FALSE(wait_for_panel("trell-1").empty()) << host().stderr_text();
  ASSERT_EQ(hook("/arm", "s2", second->pid()).status, 200);
  ASSERT_FALSE(wait_for_panel("trell-2").empty()) << host().stderr_text();

  if (GetParam().processes_end) {
    // Both ended and reaped at once: one pass of the watcher finds them gone.
    first.reset();
    second.reset();
  } else {
    ASSERT_EQ(hook("/session/end", "s1").status, 204);
    ASSERT_EQ(hook("/session/end", "s2").status, 204);
  }
  EXPECT_TRUE(eventually([&] { return panel("trell-1").empty() && panel("trell-2").empty(); }))
      << "the panels stayed";
  // A panel after them gets the kept view and draws.
  ASSERT_EQ(hook("/arm", "s3").status, 200);
  EXPECT_FALSE(wait_for_panel("trell-3").empty());
  EXPECT_TRUE(host().running());

  host().stop();
  EXPECT_EQ(host().wait_exit(), 0);
  EXPECT_EQ(host().glib_warnings(), "");
}

INSTANTIATE_TEST_SUITE_P(Closing, TwoPanelsClosing,
                         ::testing::Values(TwoClose{"SessionsEnd", false},
                                           TwoClose{"TheirProcessesEnd", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lt::test
