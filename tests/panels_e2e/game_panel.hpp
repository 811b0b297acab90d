#pragma once
// One game in a real panel, for the tests of each game: a host on the test's display whose
// "state.json" is seeded past the welcome screen with `game` as the current game, hooks for one
// session, the stored state of that game, the shown panel's board, clicks and drags on it, and
// a restart of the host on the same folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "../e2e/desktop_fixture.hpp"
#include "../e2e/host_process.hpp"
#include "desktop_tools.hpp"

namespace lt::test {

class GamePanelTest : public ::testing::Test {
protected:
  explicit GamePanelTest(std::string game) : game_(std::move(game)) {}

  void SetUp() override;
  void TearDown() override;

  // Ends the host (as a user's logout would) and starts a new one on the same data folder.
  void restart_host();

  HttpResponse hook(const std::string& route, const std::string& session = "game") const;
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

  const std::string& game() const { return game_; }
  HostProcess& host() { return *host_; }

private:
  std::string game_;
  DesktopDisplay display_{DisplayOptions{1280, 800, true, true}};
  std::filesystem::path root_;
  std::unique_ptr<HostProcess> host_;
};

// A click of the left button at (x, y).
void click_at(int x, int y);
// A press of the left button at (x, y), a drag of (dx, dy) in `steps` steps, a release.
void drag_by(int x, int y, int dx, int dy, int steps = 4);

} // namespace lt::test
