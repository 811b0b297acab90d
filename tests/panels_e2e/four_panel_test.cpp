// Vier gewinnt in a real panel: after the turn ended, a disc dropped into a column and the
// computer's answer from its worker are one counted action that the host stores with its summary
// and that fades the panel out; after a restart of the host the page continues the same game.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game_panel.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class FourPanel : public GamePanelTest {
protected:
  FourPanel() : GamePanelTest("vier") {}
};

// A point over column `column` on screen: the cell grid starts 10.1 units from the left of a
// drawing 100 units wide that fills the board, each column 11.4 units wide.
std::pair<int, int> over_column(const Geometry& board, int column) {
  const double x = 10.1 + 11.4 * column + 11.4 / 2;
  return {board.x + static_cast<int>(x / 100 * board.width), board.y + board.height * 2 / 5};
}

int discs(const json& state, int side) {
  int count = 0;
  for (const auto& cell : state["felder"])
    count += cell == side ? 1 : 0;
  return count;
}

TEST_F(FourPanel, ADiscAfterTheTurnIsStoredWithTheAnswerAndItsSummaryAndTheGameComesBackAfterARestart) {
  ASSERT_EQ(hook("/arm").status, 200);
  // With nothing stored, the page starts a new game with the player to move, stored uncounted.
  json fresh = stored_when([](const json& s) { return s.is_object(); });
  ASSERT_TRUE(fresh.is_object()) << host().stderr_text();
  EXPECT_EQ(fresh["summary"], "du bist dran");
  EXPECT_EQ(fresh["amZug"], 1);
  EXPECT_EQ(fresh["stufe"], "mittel");
  ASSERT_EQ(fresh["felder"].size(), 42u);
  EXPECT_EQ(discs(fresh, 1) + discs(fresh, 2), 0);

  ASSERT_EQ(hook("/turn/stop").status, 204);
  const auto board = shown_board();
  ASSERT_TRUE(board) << "the panel never drew its board";

  // The player's disc lands at the bottom of column 3; the computer's answer comes with it.
  const auto [x, y] = over_column(*board, 3);
  click_at(x, y);
  const json played =
      stored_when([](const json& s) { return s.is_object() && discs(s, 2) == 1; }, 10s);
  ASSERT_EQ(discs(played, 2), 1) << "no answer was stored: " << played.dump();
  EXPECT_EQ(played["felder"][38], 1);
  EXPECT_EQ(discs(played, 1), 1);
  EXPECT_EQ(played["amZug"], 1);
  EXPECT_EQ(played["ende"], 0);
  EXPECT_EQ(played["summary"], "du bist dran");
  // That counted action closed the trailing gate.
  EXPECT_TRUE(eventually([&] { return faded_out(); }, 5s));

  restart_host();
  ASSERT_EQ(hook("/arm", "again").status, 200);
  const auto again = shown_board();
  ASSERT_TRUE(again) << "the panel never drew its board after the restart";
  // The page took the stored game as it was: nothing was reset...
  EXPECT_EQ(stored(), played);

  // ...and plays on with it: a disc into column 0 joins the discs already there.
  const auto [nx, ny] = over_column(*again, 0);
  click_at(nx, ny);
  const json later =
      stored_when([](const json& s) { return s.is_object() && discs(s, 2) == 2; }, 10s);
  ASSERT_EQ(discs(later, 2), 2) << later.dump();
  EXPECT_EQ(later["felder"][35], 1);
  for (int i = 0; i < 42; ++i) {
    if (played["felder"][i] != 0) {
      EXPECT_EQ(later["felder"][i], played["felder"][i]) << "cell " << i;
    }
  }
}

} // namespace
} // namespace lt::test
