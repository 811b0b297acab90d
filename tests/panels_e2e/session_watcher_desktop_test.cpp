// The whole host watching a real terminal: an xterm runs a stand-in `claude`, its session is armed
// with that process id, and the panel follows the terminal off screen and back, to another
// desktop, and goes away with the process. Behind the terminal a white backdrop window shows
// through wherever the panel is hidden.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "../stand_in_programs.hpp"
#include "game_panel.hpp"

namespace lt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string shot_name(const std::string& what) {
  return "watcher-" + what + "-" + std::to_string(getpid());
}

// 2048 current, so the panel draws its dark game page at once.
class WatchedTerminal : public GamePanelTest {
protected:
  explicit WatchedTerminal(bool compositor = false)
      : GamePanelTest("2048", {seeded_state("2048"), compositor}) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(seed());
    ASSERT_FALSE(open_xterm("backdrop", "200x60+0+0").empty());
    terminal_ = open_xterm("terminal", "120x40+60+40", {stand_ins_.waiting_claude()});
    ASSERT_FALSE(terminal_.empty());
    ASSERT_TRUE(eventually([&] { return !stand_ins_.read("pid").empty(); }));
    claude_pid_ = std::stoi(stand_ins_.read("pid"));

    ASSERT_NO_FATAL_FAILURE(restart_host());
    ASSERT_EQ(claude_hook("/arm"), 200);
    ASSERT_TRUE(host().wait_for_stderr(
        "lumatrellis: trell-1 (Prozess " + std::to_string(claude_pid_) + ") → Terminal ", 20s))
        << host().stderr_text();
    ASSERT_TRUE(eventually([&] { return !(panel_ = panel()).empty(); }));
    ASSERT_TRUE(drawn()) << "the panel did not show its page: " << host().stderr_text();
  }

  // A hook of the session whose process is the stand-in `claude`.
  int claude_hook(const std::string& route) { return hook(route, "s1", claude_pid_).status; }

  // The panel's page is on screen: many colours where the panel is, and not the white of the
  // windows below.
  bool drawn(std::chrono::milliseconds limit = 30s) {
    return eventually(
        [&] {
          auto g = geometry(panel_);
          if (!g || !g->viewable)
            return false;
          const std::string png = screenshot(shot_name("shown"));
          return colours_in(png, *g) > 20 && brightness_of(png, *g) < 0.75;
        },
        limit);
  }

  // Where the panel was, the windows below show: the white terminal and backdrop.
  bool hidden() {
    return eventually([&] {
      auto g = geometry(panel_);
      return g && brightness_of(screenshot(shot_name("hidden")), *g) > 0.9;
    });
  }

  bool opacity_is(const std::string& value) {
    return eventually([&] {
      const std::string p = property(panel_, "_NET_WM_WINDOW_OPACITY");
      return value.empty() ? p.empty() : p.find("= " + value + "\n") != std::string::npos;
    });
  }

  StandInDir stand_ins_;
  int claude_pid_ = 0;
  std::string terminal_, panel_;
};

class MinimisedTerminal : public WatchedTerminal, public ::testing::WithParamInterface<bool> {
protected:
  MinimisedTerminal() : WatchedTerminal(GetParam()) {}
};

TEST_P(MinimisedTerminal, FadesThePanelOutAndRestoringTheTerminalFadesItIn) {
  run_tool({"xdotool", "windowminimize", "--sync", terminal_});
  EXPECT_TRUE(opacity_is("0")) << "the panel was not faded out";
  EXPECT_TRUE(hidden()) << "the panel still shows over the desktop";
  EXPECT_TRUE(geometry(panel_)->viewable) << "a faded panel keeps its window";

  run_tool({"xdotool", "windowactivate", "--sync", terminal_});
  EXPECT_TRUE(opacity_is("")) << "the panel was not faded in";
  EXPECT_TRUE(drawn()) << "the panel did not come back";
}

INSTANTIATE_TEST_SUITE_P(Compositor, MinimisedTerminal, ::testing::Values(true, false),
                         [](const auto& info) {
                           return info.param ? "WithCompositor" : "WithoutCompositor";
                         });

class HiddenSession : public WatchedTerminal {};

TEST_F(HiddenSession, WithoutACompositorLeavesTheTerminalToBeSeen) {
  ASSERT_EQ(host().post("/always", R"({"session":"s1","on":true})").status, 200);
  ASSERT_EQ(claude_hook("/disarm") / 100, 2);
  EXPECT_TRUE(opacity_is("0"));
  EXPECT_TRUE(hidden()) << "the faded-out panel still covers the terminal";

  ASSERT_EQ(claude_hook("/arm"), 200);
  EXPECT_TRUE(drawn()) << "the panel did not come back";
}

class OtherDesktop : public WatchedTerminal {};

TEST_F(OtherDesktop, ThePanelGoesAwayAndFollowsTheTerminalThere) {
  run_tool({"xdotool", "set_num_desktops", "2"});
  ASSERT_TRUE(eventually([&] { return run_tool({"xdotool", "get_num_desktops"}) == "2\n"; }));
  run_tool({"xdotool", "set_desktop_for_window", terminal_, "1"});
  EXPECT_TRUE(opacity_is("0")) << "the panel stayed after its terminal left";
  EXPECT_TRUE(hidden());

  run_tool({"xdotool", "set_desktop", "1"});
  EXPECT_TRUE(eventually([&] {
    return property(panel_, "_NET_WM_DESKTOP").find("= 1\n") != std::string::npos;
  })) << "the panel stayed on the first desktop: "
      << property(panel_, "_NET_WM_DESKTOP");
  EXPECT_TRUE(opacity_is(""));
  EXPECT_TRUE(drawn()) << "the panel is not shown on the terminal's desktop";
}

class EndedProcess : public WatchedTerminal {};

TEST_F(EndedProcess, RemovesTheSessionAndClosesItsPanelKeepingTheStatistics) {
  ASSERT_EQ(claude_hook("/turn/start"), 204);
  ASSERT_EQ(claude_hook("/turn/stop"), 204);
  const fs::path state = host().data_dir() / "state.json";
  const auto before = nlohmann::json::parse(read_text_file(state));
  ASSERT_EQ(before["turns_today"], 1);

  const auto killed = std::chrono::steady_clock::now();
  ::kill(claude_pid_, SIGKILL);
  // The xterm ends with its `claude`: a window search while its windows go may fail and find
  // nothing, so the panel's own window must be gone too.
  EXPECT_TRUE(eventually([&] { return panel().empty() && !geometry(panel_); }))
      << "the panel stayed";
  const auto took = std::chrono::steady_clock::now() - killed;
  std::printf(
      "panel closed %lld ms after its process ended\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  const auto status = nlohmann::json::parse(host().post("/status", R"({"session":"s1"})").body);
  EXPECT_EQ(status["armed"], false) << status.dump();
  EXPECT_TRUE(status["gate"].is_null()) << status.dump();
  EXPECT_TRUE(host().running());

  const auto after = nlohmann::json::parse(read_text_file(state));
  for (const char* key : {"turns_today", "opened_today", "longest_turn_sec", "shortest_turn_sec"})
    EXPECT_EQ(after[key], before[key]) << key;
}

class ResizedPanel : public WatchedTerminal {};

TEST_F(ResizedPanel, WritesTheStateOnceAfterTheResizeSettles) {
  const fs::path data = host().data_dir();
  // Writes that came with the panel's start are not the resize's: counting begins once the record
  // has stood still for a second.
  const auto stamp = [&] {
    std::error_code ec;
    return fs::last_write_time(data / "state.json", ec);
  };
  for (int i = 0; i < 10; ++i) {
    const auto seen = stamp();
    std::this_thread::sleep_for(1s);
    if (stamp() == seen)
      break;
  }
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, data.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  // The store is written by renaming a finished file over "state.json".
  int writes = 0;
  auto count = [&] {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if ((event->mask & IN_MOVED_TO) && event->len && std::string(event->name) == "state.json")
          ++writes;
        p += sizeof(inotify_event) + event->len;
      }
  };

  run_tool({"xdotool", "windowsize", panel_, "400", "500", "windowsize", panel_, "420", "520",
            "windowsize", panel_, "440", "540"});
  EXPECT_TRUE(eventually([&] {
    auto g = geometry(panel_);
    return g && g->width == 440 && g->height == 540;
  }));
  EXPECT_TRUE(eventually([&] {
    count();
    return writes > 0;
  })) << "the size was not saved";
  std::this_thread::sleep_for(3s); // several passes more
  count();
  close(watch);
  EXPECT_EQ(writes, 1);
  const auto stored = nlohmann::json::parse(read_text_file(data / "state.json"));
  EXPECT_EQ(stored["width"], 440.0);
  EXPECT_EQ(stored["height"], 540.0);
}

class CrashedPage : public WatchedTerminal {
protected:
  // The game as "state.json" holds it: the page stores a new game when it starts with none.
  nlohmann::json stored_game() {
    nlohmann::json game;
    eventually([&] { return (game = stored()).is_object(); }, 30s);
    return game;
  }

  // Presses the arrow that moves the stored game, with the pointer on the panel, until the stored
  // game changes (the arrows are taken once the pointer is seen over the panel); answers whether
  // it did.
  bool arrow_moves_the_game() {
    const auto g = geometry(panel_);
    if (!g)
      return false;
    run_tool({"xdotool", "mousemove", std::to_string(g->x + g->width / 2),
              std::to_string(g->y + g->height / 2)});
    const nlohmann::json before = stored_game();
    const std::string arrow = moving_2048_arrow(before);
    if (arrow.empty())
      return false;
    return eventually(
        [&] {
          run_tool({"xdotool", "key", arrow});
          return eventually([&] { return stored()["nextId"] != before["nextId"]; }, 1s);
        },
        15s);
  }
};

// What a user sees: the panel whose web process was killed shows its game again, drawn by the new
// process, and an arrow over it moves the game on screen.
TEST_F(CrashedPage, IsDrawnAgainAndPlayedAfterItsWebProcessWasKilled) {
  ASSERT_TRUE(host().wait_for_stderr(
      "lumatrellis: Pfeiltasten sind an, solange der Zeiger über dem Fenster steht.\n"))
      << host().stderr_text();
  ASSERT_TRUE(stored_game().is_object()) << host().stderr_text();
  const std::vector<pid_t> before = web_processes_of(host().pid());
  ASSERT_FALSE(before.empty()) << "no web process found";
  for (pid_t p : before)
    ::kill(p, SIGKILL);
  std::vector<pid_t> now;
  ASSERT_TRUE(eventually([&] {
    now = web_processes_of(host().pid());
    return !now.empty() && std::find(now.begin(), now.end(), before.front()) == now.end();
  })) << "no new web process was started";

  // Without a compositor the server keeps the killed page's last picture in the panel until the
  // panel draws itself again: hiding and showing it (its terminal minimised and restored) makes
  // it draw what its view holds now.
  run_tool({"xdotool", "windowminimize", "--sync", terminal_});
  ASSERT_TRUE(opacity_is("0")) << "the panel was not faded out";
  ASSERT_TRUE(hidden());
  run_tool({"xdotool", "windowactivate", "--sync", terminal_});
  ASSERT_TRUE(opacity_is("")) << "the panel was not faded in";
  EXPECT_TRUE(drawn(10s)) << "the panel stayed blank after its web process was replaced";

  const Geometry board = field_of(*geometry(panel_));
  const std::string reloaded = screenshot(shot_name("reloaded"));
  ASSERT_TRUE(arrow_moves_the_game()) << "an arrow over the panel did not move the game";
  std::string moved;
  EXPECT_TRUE(eventually([&] {
    moved = screenshot(shot_name("moved"));
    return pixels_apart(reloaded, board, moved, board) > 0 && colours_in(moved, board) > 20;
  })) << "the board did not change on screen: "
      << reloaded << " " << moved;
  EXPECT_TRUE(host().running());
}

} // namespace
} // namespace lt::test
