// Schach in a real panel: after the turn ended, the player's move (a tap on the knight and one on
// its target) and the computer's answer are stored together as one counted action with their
// summary, and the panel fades out; after a restart of the host the page continues the very
// same game.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_panel.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class ChessPanel : public GamePanelTest {
protected:
  ChessPanel() : GamePanelTest("chess") {}
};

// The rows of a position's placement, rank 8 first.
std::vector<std::string> placement_rows(const std::string& fen) {
  std::vector<std::string> rows;
  std::stringstream placement(fen.substr(0, fen.find(' ')));
  for (std::string row; std::getline(placement, row, '/');)
    rows.push_back(row);
  return rows;
}

// The piece on a square of a position ('.' for none), e.g. piece_on(fen, "f3").
char piece_on(const std::string& fen, const std::string& square) {
  const std::string row = placement_rows(fen).at(8 - (square[1] - '0'));
  int file = 0;
  for (char c : row) {
    if (c >= '1' && c <= '8') {
      file += c - '0';
      continue;
    }
    if (file == square[0] - 'a')
      return c;
    ++file;
  }
  return '.';
}

std::string fen_of(const json& state) {
  return state.is_object() && state["fen"].is_string() ? state["fen"].get<std::string>() : "";
}

// A tap on a square, with White drawn at the bottom.
void tap(const Geometry& board, const std::string& square) {
  const double side = board.width / 8.0;
  const int column = square[0] - 'a';
  const int row = 8 - (square[1] - '0');
  click_at(board.x + static_cast<int>((column + 0.5) * side),
           board.y + static_cast<int>((row + 0.5) * side));
}

TEST_F(ChessPanel, AMoveAfterTheTurnIsStoredWithTheAnswerAndTheGameComesBackAfterARestart) {
  ASSERT_EQ(hook("/arm").status, 200);
  // With nothing stored, the page starts a new game and stores it uncounted.
  const json fresh = stored_when([](const json& s) { return s.is_object(); });
  ASSERT_EQ(fen_of(fresh), START) << fresh.dump() << host().stderr_text();
  EXPECT_EQ(fresh["summary"], "1. Zug");
  EXPECT_EQ(fresh["mine"], "w");
  EXPECT_EQ(fresh["level"], "mittel");

  ASSERT_EQ(hook("/turn/stop").status, 204);
  const auto board = shown_board();
  ASSERT_TRUE(board) << "the panel never drew its board";

  // The knight from g1 to f3, and the computer's answer: one counted action.
  tap(*board, "g1");
  tap(*board, "f3");
  const json answered = stored_when(
      [](const json& s) { return fen_of(s).find(" w ") != std::string::npos && fen_of(s) != START; },
      20s);
  const std::string fen = fen_of(answered);
  ASSERT_NE(fen.find(" w "), std::string::npos) << "no move and answer arrived: " << answered.dump();
  EXPECT_EQ(piece_on(fen, "f3"), 'N') << fen;
  EXPECT_EQ(piece_on(fen, "g1"), '.') << fen;
  EXPECT_EQ(fen.substr(fen.size() - 2), " 2") << fen;
  EXPECT_EQ(answered["summary"], "2. Zug");
  ASSERT_TRUE(answered["last"].is_object()) << answered.dump();
  EXPECT_NE(answered["last"]["to"], "f3") << "last names the computer's answer";
  EXPECT_EQ(answered["mine"], "w");
  // That counted action closed the trailing gate.
  EXPECT_TRUE(eventually([&] { return faded_out(); }, 5s));

  restart_host();
  ASSERT_EQ(hook("/arm", "again").status, 200);
  const auto again = shown_board();
  ASSERT_TRUE(again) << "the panel never drew its board after the restart";
  // The page took the stored game as it was: nothing was reset...
  EXPECT_EQ(stored(), answered);

  // ...and plays on with it: the knight is still on f3, so g2-g3 is legal, and the position
  // afterwards keeps the knight and the computer's first answer.
  tap(*again, "g2");
  tap(*again, "g3");
  const json later = stored_when(
      [&](const json& s) { return fen_of(s) != fen && fen_of(s).find(" w ") != std::string::npos; },
      20s);
  const std::string later_fen = fen_of(later);
  ASSERT_NE(later_fen, fen) << later.dump() << host().stderr_text();
  EXPECT_EQ(later_fen.substr(later_fen.size() - 2), " 3") << later_fen;
  EXPECT_EQ(later["summary"], "3. Zug");
  EXPECT_EQ(piece_on(later_fen, "f3"), 'N') << later_fen;
  EXPECT_EQ(piece_on(later_fen, "g3"), 'P') << later_fen;
  EXPECT_EQ(piece_on(later_fen, "g2"), '.') << later_fen;
}

// After 1. a3 e5, White to move.
class ChessAfterA3E5 : public GamePanelTest {
protected:
  ChessAfterA3E5()
      : GamePanelTest("chess",
                      {seeded_state("chess",
                                    {{"fen", "rnbqkbnr/pppp1ppp/8/4p3/8/P7/1PPPPPPP/RNBQKBNR w KQkq - 0 2"},
                                     {"last", {{"from", "e7"}, {"to", "e5"}}},
                                     {"mine", "w"},
                                     {"level", "mittel"},
                                     {"summary", "2. Zug"}})}) {}
};

// A right click on Black's pawn, then a tap on a3 and one on a4: the move is made at once, as
// without the right click.
TEST_F(ChessAfterA3E5, AMoveRightAfterARightClickIsMade) {
  ASSERT_EQ(hook("/arm").status, 200);
  const auto board = shown_board();
  ASSERT_TRUE(board) << "the panel never drew its board";

  const double side = board->width / 8.0;
  right_click_at(board->x + static_cast<int>(4.5 * side), board->y + static_cast<int>(3.5 * side));
  tap(*board, "a3");
  tap(*board, "a4");
  const json answered =
      stored_when([](const json& s) { return piece_on(fen_of(s), "a4") == 'P'; }, 20s);
  EXPECT_EQ(piece_on(fen_of(answered), "a4"), 'P') << "a3-a4 was not made: " << answered.dump();
  EXPECT_EQ(piece_on(fen_of(answered), "a3"), '.') << fen_of(answered);
}

} // namespace
} // namespace lt::test
