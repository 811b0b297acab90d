// 2048 in a real panel: a session is armed and its turn stops; one swipe with the mouse on the
// panel is the counted move that the host stores in "state.json" with its summary, and it closes
// the trailing gate, so the panel fades out.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game_panel.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// No game current and none stored yet.
class Desktop2048 : public GamePanelTest {
protected:
  Desktop2048() : GamePanelTest("2048", {seeded_state(), true}) {}
};

TEST_F(Desktop2048, ASwipeAfterTheTurnStoresTheMoveWithItsSummaryAndFadesThePanelOut) {
  ASSERT_EQ(hook("/arm").status, 200);
  // With nothing stored, the page starts a new game and stores it uncounted.
  json fresh;
  ASSERT_TRUE(eventually([&] { return (fresh = stored()).is_object(); }, 30s))
      << host().stderr_text();
  ASSERT_EQ(fresh["tiles"].size(), 2u) << fresh.dump();
  EXPECT_EQ(fresh["summary"], "0 Punkte");
  EXPECT_EQ(fresh["nextId"], 3);

  ASSERT_EQ(hook("/turn/stop").status, 204);
  const std::string panel = window_with_role("lumatrellis", "trell-1");
  ASSERT_FALSE(panel.empty());
  const auto g = geometry(panel);
  ASSERT_TRUE(g && g->viewable);
  EXPECT_TRUE(eventually([&] { return property(panel, "_NET_WM_WINDOW_OPACITY").empty(); }, 5s))
      << "fully opaque once shown (it fades in after its page drew)";
  // The page has drawn once the panel shows more than a few colours.
  std::string before;
  EXPECT_TRUE(eventually(
      [&] {
        before = screenshot("g2048-before-swipe-" + std::to_string(getpid()));
        return colours_in(before, *g) > 20;
      },
      15s))
      << before;

  const Geometry board = field_of(*g);
  const int cx = board.x + board.width / 2, cy = board.y + board.height / 2;
  // Two tiles can always move one way or another; a swipe that moves nothing stores nothing and
  // leaves the panel up for the next one.
  json moved;
  auto stored_a_move = [&] {
    moved = stored();
    return moved.is_object() && moved["nextId"] != fresh["nextId"];
  };
  for (auto [dx, dy] : {std::pair{80, 0}, {-80, 0}, {0, 80}, {0, -80}}) {
    drag_by(cx, cy, dx, dy);
    if (eventually(stored_a_move, 3s))
      break;
  }
  ASSERT_TRUE(stored_a_move()) << "no swipe reached the board: " << moved.dump()
                               << "; the panel before: " << before;
  ASSERT_TRUE(moved["score"].is_number_integer()) << moved.dump();
  const int score = moved["score"].get<int>();
  EXPECT_EQ(moved["summary"], std::to_string(score) + " Punkte");
  // Only a merge scores; it makes one tile of two and takes an id, and the spawn takes one more.
  const bool merged = score > 0;
  EXPECT_EQ(moved["tiles"].size(), merged ? 2u : 3u) << moved.dump();
  EXPECT_EQ(moved["nextId"], merged ? 5 : 4) << moved.dump();
  // The move's marks travel with it (other panels replay the move from them); the new tile is last.
  EXPECT_TRUE(moved["tiles"][0].contains("from")) << moved.dump();
  EXPECT_EQ(moved["tiles"].back()["fresh"], true) << moved.dump();

  // That counted move closed the trailing gate: the panel fades out.
  EXPECT_TRUE(eventually(
      [&] { return property(panel, "_NET_WM_WINDOW_OPACITY").find("= 0\n") != std::string::npos; },
      5s))
      << property(panel, "_NET_WM_WINDOW_OPACITY");
  const json status = json::parse(hook("/status").body, nullptr, false);
  EXPECT_EQ(status["visible"], false) << status.dump();
}

TEST_F(Desktop2048, AMoveOnOnePanelIsDrawnOnTheOther) {
  ASSERT_EQ(hook("/arm", "s1").status, 200);
  json fresh;
  ASSERT_TRUE(eventually([&] { return (fresh = stored()).is_object(); }, 30s))
      << host().stderr_text();
  ASSERT_EQ(hook("/arm", "s2").status, 200);
  std::string first, second;
  ASSERT_TRUE(eventually(
      [&] {
        first = window_with_role("lumatrellis", "trell-1");
        second = window_with_role("lumatrellis", "trell-2");
        if (first.empty() || second.empty())
          return false;
        auto one = geometry(first), two = geometry(second);
        return one && one->viewable && two && two->viewable;
      },
      15s));
  // Side by side, so that both boards can be seen at once (moved once shown: the window manager
  // places a window when it maps it).
  run_tool({"xdotool", "windowmove", "--sync", first, "40", "100"});
  run_tool({"xdotool", "windowmove", "--sync", second, "700", "100"});
  std::optional<Geometry> one, two;
  ASSERT_TRUE(eventually(
      [&] {
        one = geometry(first), two = geometry(second);
        return one && two && one->x + one->width <= two->x;
      },
      5s));
  const Geometry board1 = field_of(*one), board2 = field_of(*two);

  // Both panels loaded the same stored game. The boards are compared picture against picture
  // with a shade of leeway (WebKit's antialiasing differs by a shade between panels).
  std::string before;
  long apart = -1;
  ASSERT_TRUE(eventually(
      [&] {
        before = screenshot("g2048-two-panels-before-" + std::to_string(getpid()));
        apart = pixels_apart(before, board1, before, board2);
        return colours_in(before, board1) > 3 && apart == 0;
      },
      15s))
      << before << ": " << apart << " pixels apart";

  // Moves on the first panel (its gate is manual, so it stays up) until one is stored.
  const int cx = board1.x + board1.width / 2, cy = board1.y + board1.height / 2;
  for (auto [dx, dy] : {std::pair{80, 0}, {-80, 0}, {0, 80}, {0, -80}}) {
    drag_by(cx, cy, dx, dy);
    if (eventually([&] { return stored()["nextId"] != fresh["nextId"]; }, 3s))
      break;
  }
  ASSERT_NE(stored()["nextId"], fresh["nextId"]) << "no swipe reached the board";

  // The second panel adopts the stored move and, once the glide is over, draws the same board.
  std::string png;
  long moved = -1;
  EXPECT_TRUE(eventually(
      [&] {
        png = screenshot("g2048-two-panels-" + std::to_string(getpid()));
        moved = pixels_apart(before, board1, png, board1);
        apart = pixels_apart(png, board1, png, board2);
        return moved > 0 && apart == 0;
      },
      15s))
      << png << ": the first board changed in " << moved << " pixels, the boards are " << apart
      << " pixels apart (before the move: " << before << ")";
}

} // namespace
} // namespace lt::test
