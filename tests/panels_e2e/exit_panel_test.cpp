// Ausfahrt in a real panel: with nothing stored the page makes a puzzle and stores it uncounted;
// after the turn ended, one bar dragged with the mouse is the counted action that the host stores
// with its summary and that fades the panel out. After a restart of the host the panel shows the
// same puzzle with the bar where it was left.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "game_panel.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class ExitPanel : public GamePanelTest {
protected:
  ExitPanel() : GamePanelTest("ausfahrt") {}
};

struct Rgb {
  int r = -1, g = -1, b = -1;
};

Rgb rgb_at(const std::string& png, int x, int y) {
  Rgb c;
  std::sscanf(pixel_at(png, x, y).c_str(), "srgb(%d,%d,%d)", &c.r, &c.g, &c.b);
  return c;
}

// Within a few shades (antialiasing, colour rounding).
bool near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

std::string text_of(const Rgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

const Rgb GROUND{0xE8, 0xDC, 0xC6};
const Rgb RED{0xFD, 0x5A, 0x46};
const std::array<Rgb, 3> BARS{Rgb{0x8A, 0x7F, 0x72}, Rgb{0xB6, 0xA7, 0x9B}, Rgb{0x9E, 0x91, 0x84}};

Rgb colour_of(const json& bar) {
  return bar["ich"] == true ? RED : BARS[bar["id"].get<int>() % 3];
}

// The centre of a cell of a board (row and column 0 to 5) on screen.
std::pair<int, int> cell_centre(const Geometry& board, int row, int column) {
  return {board.x + (2 * column + 1) * board.width / 12, board.y + (2 * row + 1) * board.height / 12};
}

// One bar that can slide one cell, found in a stored puzzle: which one, the way (+1 or -1),
// and the cell on its line it leaves and the one it enters.
struct Slide {
  int index = -1, way = 0, left = 0, entered = 0;
};

Slide a_slide(const json& puzzle) {
  std::array<bool, 36> taken{};
  const json& bars = puzzle["balken"];
  auto cell = [](const json& bar, int at) {
    return bar["waagerecht"] == true ? bar["reihe"].get<int>() * 6 + at : at * 6 + bar["spalte"].get<int>();
  };
  auto position = [](const json& bar) {
    return (bar["waagerecht"] == true ? bar["spalte"] : bar["reihe"]).get<int>();
  };
  for (const auto& bar : bars)
    for (int k = 0; k < bar["laenge"].get<int>(); ++k)
      taken[cell(bar, position(bar) + k)] = true;
  for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
    const json& bar = bars[i];
    const int p = position(bar), end = p + bar["laenge"].get<int>();
    if (end < 6 && !taken[cell(bar, end)])
      return {i, +1, cell(bar, p), cell(bar, end)};
    if (p > 0 && !taken[cell(bar, p - 1)])
      return {i, -1, cell(bar, end - 1), cell(bar, p - 1)};
  }
  return {};
}

TEST_F(ExitPanel, ASlideAfterTheTurnIsStoredWithItsSummaryAndTheBoardComesBackAfterARestart) {
  ASSERT_EQ(hook("/arm").status, 200);
  // With nothing stored, the page makes a puzzle and stores it uncounted.
  const json fresh = stored_when([](const json& s) { return s.is_object(); });
  ASSERT_TRUE(fresh.is_object()) << host().stderr_text();
  EXPECT_EQ(fresh["zuege"], 0);
  EXPECT_EQ(fresh["verlauf"], json::array());
  const int minimum = fresh["minimum"].get<int>();
  EXPECT_EQ(fresh["summary"], "Zug 0 · mindestens " + std::to_string(minimum));
  const Slide slide = a_slide(fresh);
  ASSERT_GE(slide.index, 0) << "no bar can move: " << fresh.dump();
  const json bar = fresh["balken"][slide.index];
  const bool across = bar["waagerecht"] == true;

  ASSERT_EQ(hook("/turn/stop").status, 204);
  const auto board = shown_board();
  ASSERT_TRUE(board) << "the panel never drew its board";

  // Pressed on the bar's first cell and pulled 0.8 of a cell its way.
  const auto [x, y] = cell_centre(*board, bar["reihe"].get<int>(), bar["spalte"].get<int>());
  const int pull = slide.way * board->width * 8 / 60;
  drag_by(x, y, across ? pull : 0, across ? 0 : pull);

  const json moved = stored_when([](const json& s) { return s.is_object() && s["zuege"] == 1; }, 10s);
  ASSERT_EQ(moved["zuege"], 1) << "the drag never reached the board: " << moved.dump();
  EXPECT_EQ(moved["summary"], "Zug 1 · mindestens " + std::to_string(minimum));
  EXPECT_EQ(moved["minimum"], minimum);
  EXPECT_EQ(moved["fertig"], false);
  EXPECT_EQ(moved["verlauf"], json::array({fresh["balken"]}));
  json expected = fresh["balken"];
  expected[slide.index][across ? "spalte" : "reihe"] =
      bar[across ? "spalte" : "reihe"].get<int>() + slide.way;
  EXPECT_EQ(moved["balken"], expected);
  // That counted action closed the trailing gate.
  EXPECT_TRUE(eventually([&] { return faded_out(); }, 5s));

  restart_host();
  ASSERT_EQ(hook("/arm").status, 200);
  const auto again = shown_board();
  ASSERT_TRUE(again) << "no board after the restart";
  // The bar stands where it was left: the cell it left shows the ground, the one it entered
  // its colour.
  const auto [lx, ly] = cell_centre(*again, slide.left / 6, slide.left % 6);
  const auto [ex, ey] = cell_centre(*again, slide.entered / 6, slide.entered % 6);
  std::string png;
  EXPECT_TRUE(eventually(
      [&] {
        png = screenshot("exit-after-restart-" + std::to_string(getpid()));
        return near(rgb_at(png, lx, ly), GROUND) && near(rgb_at(png, ex, ey), colour_of(bar));
      },
      10s))
      << png << ": the left cell " << text_of(rgb_at(png, lx, ly)) << ", the entered one "
      << text_of(rgb_at(png, ex, ey)) << " (bar " << bar.dump() << ")";
  // Shown as stored: the page wrote nothing over it.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(stored(), moved);
}

} // namespace
} // namespace lt::test
