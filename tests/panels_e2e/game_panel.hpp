#pragma once
// The real host with its panels on the test's own display, for every whole-program desktop test:
// a private display (a compositor on request), a temporary HOME whose "state.json" is seeded
// before the host starts, hooks for a session, the stored state of one game, the shown panel's
// board, xterms that live as long as the test, clicks and drags, and a restart of the host on the
// same folder.
//
//   class FourPanel : public GamePanelTest {
//   protected:
//     FourPanel() : GamePanelTest("vier") {}   // "vier" current, nothing stored, compositor on
//   };
//
// A test that needs windows before the host starts overrides SetUp:
//
//   void SetUp() override {
//     ASSERT_NO_FATAL_FAILURE(seed());
//     terminal_ = open_xterm("terminal", "80x24+40+40");
//     ASSERT_NO_FATAL_FAILURE(restart_host());
//   }
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../e2e/desktop_fixture.hpp"
#include "../e2e/host_process.hpp"
#include "desktop_tools.hpp"

namespace lt::test {

// A "state.json" past the welcome screen (it would lie over the board); `active_game` is the
// current game (none when empty) and `stored`, unless null, its stored state. No other game is
// stored.
nlohmann::json seeded_state(const std::string& active_game = "",
                            const nlohmann::json& stored = nullptr);

struct PanelDesktop {
  // What the host finds as "state.json" when it starts; by default seeded_state(game).
  std::optional<nlohmann::json> state;
  // A compositing manager, so that a fade shows on screen.
  bool compositor = true;
  // A window manager (openbox); without one the panels are placed and moved by the host alone.
  bool window_manager = true;
};

class GamePanelTest : public ::testing::Test {
protected:
  explicit GamePanelTest(std::string game, PanelDesktop desktop = {});

  // seed(), then restart_host().
  void SetUp() override;
  // Ends the host, then the xterms the test opened (last first), and removes the folder.
  void TearDown() override;

  // Checks the display and writes "state.json" into a fresh temporary HOME.
  void seed();
  // Ends the host (as a user's logout would) if it runs and starts a new one on the same data
  // folder.
  void restart_host();

  HttpResponse hook(const std::string& route, const std::string& session = "game",
                    int pid = 0) const;
  // This game's state in "state.json", or null while none is stored.
  nlohmann::json stored() const;
  // Waits until the stored state satisfies `ok`; answers the last state read.
  template <class F>
  nlohmann::json stored_when(F&& ok, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    nlohmann::json state;
    eventually([&] { return ok(state = stored()); }, limit);
    return state;
  }

  // The board of the panel with window label `label` once it is shown and the page has drawn
  // more than a few colours in it; none after a generous wait.
  std::optional<Geometry> shown_board(const std::string& label = "trell-1");
  // The panel window of `label` ("" when there is none).
  std::string panel(const std::string& label = "trell-1") const;
  // True once the panel of `label` has faded out (its opacity property reads 0).
  bool faded_out(const std::string& label = "trell-1") const;

  // An xterm titled `title` at `geometry` (the window manager's choice when empty) running
  // `command` (a shell when empty), ended with the test. Answers its window once the window
  // manager shows it, or "" when it never did.
  std::string open_xterm(const std::string& title, const std::string& geometry,
                         const std::vector<std::string>& command = {});

  const std::string& game() const { return game_; }
  HostProcess& host() { return *host_; }
  // The test's temporary folder (HOME is its "home"), removed with the test.
  const std::filesystem::path& folder() const { return root_; }

private:
  std::string game_;
  nlohmann::json state_;
  DesktopDisplay display_;
  std::filesystem::path root_;
  std::unique_ptr<HostProcess> host_;
  std::vector<std::unique_ptr<Spawned>> xterms_;
};

// The xdotool name of an arrow that changes the stored 2048 board `state` ("" when none does): a
// tile moves when its neighbour that way is free or holds the same value.
std::string moving_2048_arrow(const nlohmann::json& state);

// A click of the left button at (x, y).
void click_at(int x, int y);
// A click of the right button at (x, y), as a player tries first on a board; the context menu it
// asks for is the web view's.
void right_click_at(int x, int y);
// A press of the left button at (x, y), a drag of (dx, dy) in `steps` steps, a release.
void drag_by(int x, int y, int dx, int dy, int steps = 4);

} // namespace lt::test
