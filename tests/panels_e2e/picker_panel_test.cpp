// The game picker in a real panel, as the player sees it in the web view the host uses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game_panel.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;

// 2048 current with a game stored, so the picker draws a board in its tile.
constexpr const char* STORED_2048 = R"({
  "tiles": [{"id": 1, "value": 2, "row": 0, "col": 1}, {"id": 2, "value": 4, "row": 2, "col": 3}],
  "score": 0, "best": 0, "nextId": 3, "over": false, "won": false, "summary": "0 Punkte"})";

class DesktopPicker : public GamePanelTest {
protected:
  DesktopPicker()
      : GamePanelTest("2048", {seeded_state("2048", nlohmann::json::parse(STORED_2048)), true}) {}
};

constexpr const char* ACCENT = "srgb(253,90,70)";

// The current game's tile is the first of the grid: its 2 px accent border runs along the
// field's left and top edges. Five games and the today tile fill two rows of three, so the
// left border is looked at halfway down the first row. The web view draws without compositing; it
// once left the left edge of that tile undrawn when the tiles were added to the empty grid shown
// while the stored games load, and only a hover over the tile drew it.
TEST_F(DesktopPicker, TheCurrentGamesTileIsDrawnWithItsWholeBorder) {
  ASSERT_EQ(hook("/arm", "picker").status, 200);

  std::string window;
  ASSERT_TRUE(eventually([&] { return !(window = panel()).empty(); }));
  const auto g = geometry(window);
  ASSERT_TRUE(g && g->viewable);
  const Geometry field = field_of(*g);
  std::string png;
  ASSERT_TRUE(eventually(
      [&] {
        png = screenshot("picker-board-" + std::to_string(getpid()));
        return colours_in(png, field) > 3;
      },
      30s))
      << "the panel never drew its board: " << png << "\n"
      << host().stderr_text();

  // The picker button sits left of the close button at the title bar's right end.
  click_at(g->x + g->width - 50, g->y + 16);
  const int top_y = field.y, middle_y = field.y + field.height / 4;
  ASSERT_TRUE(eventually(
      [&] {
        png = screenshot("picker-" + std::to_string(getpid()));
        return pixel_at(png, field.x + 40, top_y) == ACCENT;
      },
      15s))
      << "the picker never showed the current tile: " << png;
  EXPECT_TRUE(eventually(
      [&] {
        png = screenshot("picker-" + std::to_string(getpid()));
        return pixel_at(png, field.x, middle_y) == ACCENT &&
               pixel_at(png, field.x + 1, middle_y) == ACCENT;
      },
      3s))
      << png << ": the left border is " << pixel_at(png, field.x, middle_y);
}

// A right click on the board, then a click on the picker button: the button acts at once.
TEST_F(DesktopPicker, AButtonActsOnTheFirstClickAfterARightClick) {
  ASSERT_EQ(hook("/arm", "picker").status, 200);
  const auto field = shown_board();
  ASSERT_TRUE(field) << "the panel never drew its board\n" << host().stderr_text();
  const auto g = geometry(panel());
  ASSERT_TRUE(g);

  right_click_at(field->x + field->width / 2, field->y + field->height / 2);
  click_at(g->x + g->width - 50, g->y + 16);
  std::string png;
  EXPECT_TRUE(eventually(
      [&] {
        png = screenshot("picker-after-right-" + std::to_string(getpid()));
        return pixel_at(png, field->x + 40, field->y) == ACCENT;
      },
      10s))
      << "the picker did not open: " << png;
}

} // namespace
} // namespace lt::test
