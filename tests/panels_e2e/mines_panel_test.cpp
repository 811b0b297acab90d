// Minen in a real panel: after the turn ended, a tap on the board is the counted action that the
// host stores with its summary and that fades the panel out; after a restart of the host the
// page continues the very same field.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game_panel.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class MinesPanel : public GamePanelTest {
protected:
  MinesPanel() : GamePanelTest("minen") {}
};

// The centre of cell `index` on screen: 8 × 8 cells of side 11.7125 with gaps of 0.7, in a
// drawing 100 units wide that fills the board.
std::pair<int, int> cell_centre(const Geometry& board, int index) {
  const double gap = 0.7, side = (100 - 9 * gap) / 8;
  auto at = [&](int k, int origin, int extent) {
    return origin + static_cast<int>((gap + k * (side + gap) + side / 2) / 100 * extent);
  };
  return {at(index % 8, board.x, board.width), at(index / 8, board.y, board.height)};
}

int open_cells(const json& state) {
  int open = 0;
  for (const auto& cell : state["felder"])
    open += cell.value("offen", false) ? 1 : 0;
  return open;
}

TEST_F(MinesPanel, ATapAfterTheTurnIsStoredWithItsSummaryAndTheFieldComesBackAfterARestart) {
  ASSERT_EQ(hook("/arm").status, 200);
  // With nothing stored, the page lays out a fresh field and stores it uncounted.
  json fresh = stored_when([](const json& s) { return s.is_object(); });
  ASSERT_TRUE(fresh.is_object()) << host().stderr_text();
  EXPECT_EQ(fresh["summary"], "neues Feld");
  EXPECT_EQ(fresh["gelegt"], false);
  ASSERT_EQ(fresh["felder"].size(), 64u);

  ASSERT_EQ(hook("/turn/stop").status, 204);
  const auto board = shown_board();
  ASSERT_TRUE(board) << "the panel never drew its field";

  // The first tap lays the mines around cell 27 and opens it with its neighbours.
  const auto [x, y] = cell_centre(*board, 27);
  click_at(x, y);
  const json played =
      stored_when([](const json& s) { return s.is_object() && s["gelegt"] == true; }, 10s);
  ASSERT_EQ(played["gelegt"], true) << "the tap never reached the field: " << played.dump();
  EXPECT_EQ(played["felder"][27]["offen"], true);
  EXPECT_GE(open_cells(played), 9);
  EXPECT_EQ(played["summary"], "noch " + std::to_string(played["restminen"].get<int>()) + " Minen");
  // That counted action closed the trailing gate.
  EXPECT_TRUE(eventually([&] { return faded_out(); }, 5s));

  restart_host();
  ASSERT_EQ(hook("/arm", "again").status, 200);
  const auto again = shown_board();
  ASSERT_TRUE(again) << "the panel never drew its field after the restart";
  // The page took the stored field as it was: nothing was reset...
  EXPECT_EQ(stored(), played);

  // ...and plays on with it: the next tap opens a closed safe cell of the same layout.
  int next = -1;
  for (int i = 0; i < 64 && next < 0; ++i) {
    const json& cell = played["felder"][i];
    if (!cell["mine"].get<bool>() && !cell["offen"].get<bool>() && !cell["fahne"].get<bool>())
      next = i;
  }
  ASSERT_GE(next, 0);
  const auto [nx, ny] = cell_centre(*again, next);
  click_at(nx, ny);
  const json later = stored_when(
      [&](const json& s) { return s.is_object() && s["felder"][next]["offen"] == true; }, 10s);
  ASSERT_EQ(later["felder"][next]["offen"], true) << later.dump();
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(later["felder"][i]["mine"], played["felder"][i]["mine"]) << "cell " << i;
    if (played["felder"][i]["offen"] == true) {
      EXPECT_EQ(later["felder"][i]["offen"], true) << "cell " << i;
    }
  }
}

// A right click is the first thing many players try on a mine field; the left click after it
// (and after a middle click) opens its cell at once.
TEST_F(MinesPanel, TheFirstLeftClickAfterARightOrMiddleClickOpensItsCell) {
  ASSERT_EQ(hook("/arm").status, 200);
  ASSERT_TRUE(stored_when([](const json& s) { return s.is_object(); }).is_object())
      << host().stderr_text();
  const auto board = shown_board();
  ASSERT_TRUE(board) << "the panel never drew its field";

  const auto [rx, ry] = cell_centre(*board, 10);
  right_click_at(rx, ry);
  const auto [x, y] = cell_centre(*board, 27);
  click_at(x, y);
  const json opened = stored_when(
      [](const json& s) { return s.is_object() && s["felder"][27]["offen"] == true; }, 10s);
  ASSERT_EQ(opened["felder"][27]["offen"], true)
      << "the left click after the right click was lost: " << opened["summary"];

  // Then a middle click, and a left click on a closed safe cell.
  int next = -1;
  for (int i = 0; i < 64 && next < 0; ++i) {
    const json& cell = opened["felder"][i];
    if (!cell["mine"].get<bool>() && !cell["offen"].get<bool>() && !cell["fahne"].get<bool>())
      next = i;
  }
  ASSERT_GE(next, 0);
  run_tool({"xdotool", "mousemove", std::to_string(rx), std::to_string(ry), "click", "2"});
  const auto [nx, ny] = cell_centre(*board, next);
  click_at(nx, ny);
  const json later = stored_when(
      [&](const json& s) { return s.is_object() && s["felder"][next]["offen"] == true; }, 10s);
  EXPECT_EQ(later["felder"][next]["offen"], true)
      << "the left click after the middle click was lost: " << later["summary"];
}

} // namespace
} // namespace lt::test
