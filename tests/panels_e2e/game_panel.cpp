/*
 * Builds the fixture behind whole-program panel tests: a seeded "state.json" in a fresh temporary
 * HOME, a host started on it, and helpers that post hooks, read the game's stored state back, wait
 * for the panel's board to draw and drive the mouse through xdotool. The constructor brings up the
 * display; SetUp seeds and then starts the host, and a test may restart it on the same folder.
 * TearDown stops the host and checks its sanitizer report, ends the xterms last first, and removes
 * the folder.
 */
#include "game_panel.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace lt::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

json seeded_state(const std::string& active_game, const json& stored) {
  json state = {{"width", 384.0},         {"height", 480.0},         {"day", "2000-01-01"},
                {"turns_today", 0},       {"opened_today", 0},       {"longest_turn_sec", 0},
                {"shortest_turn_sec", 0}, {"games", json::object()}, {"onboarded", true},
                {"always", false}};
  // With an empty game name, no current game is set.
  if (!active_game.empty())
    state["active_game"] = active_game;
  if (!stored.is_null())
    state["games"][active_game] = stored;
  return state;
}

// state_ falls back to seeded_state(game_), which relies on game_ being declared, and so built,
// before state_.
GamePanelTest::GamePanelTest(std::string game, PanelDesktop desktop)
    : game_(std::move(game)), state_(desktop.state ? *desktop.state : seeded_state(game_)),
      display_(DisplayOptions{1280, 800, desktop.window_manager, desktop.compositor}) {}

void GamePanelTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(seed());
  ASSERT_NO_FATAL_FAILURE(restart_host());
}

void GamePanelTest::seed() {
  ASSERT_TRUE(display_.ok()) << display_.error();
  // mkdtemp replaces the X's in place with a unique name and creates the folder.
  char tmpl[] = "/tmp/lt-game-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  const fs::path data = root_ / "home/.local/share/de.quintabrook.lumatrellis";
  fs::create_directories(data);
  // The host finds this file in its data folder under HOME when it starts.
  std::ofstream(data / "state.json") << state_.dump(2);
}

void GamePanelTest::TearDown() {
  if (host_) {
    host_->stop();
    EXPECT_EQ(host_->sanitizer_report(), "");
  }
  host_.reset();
  // pop_back ends the most recently opened xterm first.
  while (!xterms_.empty())
    xterms_.pop_back();
  std::error_code ec;
  // Removal errors go to `ec` and are ignored.
  if (!root_.empty())
    fs::remove_all(root_, ec);
}

void GamePanelTest::restart_host() {
  if (host_) {
    host_->stop();
    EXPECT_EQ(host_->sanitizer_report(), "");
    // The next host publishes its own port; an old file must not be mistaken for it.
    std::error_code ec;
    // Without this, wait_for_port could read the old host's port.
    fs::remove(host_->data_dir() / "port", ec);
  }
  HostOptions options;
  // Not headless, so the panels map on the test's display.
  options.headless = false;
  options.home = root_ / "home";
  host_ = std::make_unique<HostProcess>(options);
  ASSERT_NE(host_->wait_for_port(), 0) << host_->stderr_text();
}

HttpResponse GamePanelTest::hook(const std::string& route, const std::string& session,
                                 int pid) const {
  // With session "s1" and pid 0, the body is {"session":"s1","pid":0}.
  return host_->post(route,
                     R"({"session":")" + session + R"(","pid":)" + std::to_string(pid) + "}");
}

json GamePanelTest::stored() const {
  // Parsed without exceptions: a missing or partly written file gives a discarded value, which is
  // not an object, so null comes back.
  json store = json::parse(read_text_file(host_->data_dir() / "state.json"), nullptr, false);
  if (!store.is_object() || !store["games"].is_object() || !store["games"].contains(game_))
    return nullptr;
  return store["games"][game_];
}

std::string GamePanelTest::panel(const std::string& label) const {
  return window_with_role("lumatrellis", label);
}

std::optional<Geometry> GamePanelTest::shown_board(const std::string& label) {
  std::optional<Geometry> board;
  // Polls for up to 30 s and leaves `board` empty if the page never drew.
  eventually(
      [&] {
        const std::string window = panel(label);
        if (window.empty())
          return false;
        const auto g = geometry(window);
        if (!g || !g->viewable)
          return false;
        const Geometry field = field_of(*g);
        // More than 20 colours in the field means the page has drawn its board; the screenshot
        // name carries the game and the process id.
        if (colours_in(screenshot("game-" + game_ + "-" + std::to_string(getpid())), field) <= 20)
          return false;
        board = field;
        return true;
      },
      30s);
  return board;
}

bool GamePanelTest::faded_out(const std::string& label) const {
  // An opacity of 0 prints as "= 0" at the end of a line; an absent property, as on a fully opaque
  // window, reads empty and does not match.
  return property(panel(label), "_NET_WM_WINDOW_OPACITY").find("= 0\n") != std::string::npos;
}

std::string GamePanelTest::open_xterm(const std::string& title, const std::string& geometry,
                                      const std::vector<std::string>& command) {
  std::vector<std::string> argv{"xterm", "-title", title};
  if (!geometry.empty())
    argv.insert(argv.end(), {"-geometry", geometry});
  if (!command.empty()) {
    argv.push_back("-e");
    argv.insert(argv.end(), command.begin(), command.end());
  }
  xterms_.push_back(std::make_unique<Spawned>(argv));
  // When the spawn fails, there is nothing to wait for and "" comes back at once.
  return xterms_.back()->pid() > 0 ? shown_window_named(title) : "";
}

std::string moving_2048_arrow(const json& state) {
  int grid[4][4] = {};
  // Cells without a tile stay 0 and count as free.
  for (const json& tile : state["tiles"])
    grid[tile["row"].get<int>()][tile["col"].get<int>()] = tile["value"].get<int>();
  struct Way {
    const char* key;
    int dr, dc;
  };
  // Tries Left, Right, Up, Down in that order: a lone 2 at row 0, column 1 gives "Left", because
  // column 0 is free.
  for (Way way : {Way{"Left", 0, -1}, Way{"Right", 0, 1}, Way{"Up", -1, 0}, Way{"Down", 1, 0}})
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        const int nr = r + way.dr, nc = c + way.dc;
        if (grid[r][c] && nr >= 0 && nr < 4 && nc >= 0 && nc < 4 &&
            (grid[nr][nc] == 0 || grid[nr][nc] == grid[r][c]))
          return way.key;
      }
  return "";
}

void click_at(int x, int y) {
  run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void right_click_at(int x, int y) {
  run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "3"});
}

void drag_by(int x, int y, int dx, int dy, int steps) {
  run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
  // Intermediate points use integer division: dx 80 in 4 steps moves to 20, 40, 60 and 80.
  for (int step = 1; step <= steps; ++step)
    run_tool({"xdotool", "mousemove", std::to_string(x + dx * step / steps),
              std::to_string(y + dy * step / steps)});
  run_tool({"xdotool", "mouseup", "1"});
}

} // namespace lt::test
