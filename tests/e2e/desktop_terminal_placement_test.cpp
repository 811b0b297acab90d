// The whole host on a desktop: an xterm runs a stand-in `claude`, its session is armed with that
// process id, and the session's panel lands on the terminal's top-right corner. A drag of the
// panel's title bar (the page's drag_by) gives it an offset that the next placement keeps, also
// after the terminal moved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "../desktop/x11_tools.hpp"
#include "../stand_in_programs.hpp"
#include "desktop_fixture.hpp"
#include "host_process.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;

std::string shown(const std::optional<std::pair<long, long>>& offset) {
  return offset ? std::to_string(offset->first) + "," + std::to_string(offset->second) : "unknown";
}

// Whether the page has drawn the panel's title bar (more than the plain background's few colours
// in its top strip): the page takes drags from then on.
bool title_bar_drawn(const Frame& panel) {
  const std::string png = (std::filesystem::temp_directory_path() /
                           ("lt-placement-" + std::to_string(::getpid()) + ".png"))
                              .string();
  run_tool({"import", "-window", "root", png});
  const std::string strip = std::to_string(panel.width) + "x28+" + std::to_string(panel.x) + "+" +
                            std::to_string(panel.y);
  const int colours =
      std::atoi(run_tool({"convert", png, "-crop", strip, "-format", "%k", "info:"}).c_str());
  std::error_code ec;
  std::filesystem::remove(png, ec);
  return colours > 8;
}

TEST(DesktopTerminalPlacement, PanelSitsOnTheTerminalAndKeepsTheDraggedOffset) {
  DesktopDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  StandInDir dir;
  const Spawned xterm({"xterm", "-geometry", "100x30+40+30", "-e", dir.waiting_claude()});
  ASSERT_GT(xterm.pid(), 0);

  std::string terminal;
  ASSERT_TRUE(eventually([&] {
    terminal = visible_window_of(xterm.pid());
    auto f = terminal.empty() ? std::nullopt : frame_of(terminal);
    return f && f->top > 0 && !dir.read("pid").empty();
  })) << "the xterm did not come up framed";
  const std::string session_pid = std::to_string(std::stoi(dir.read("pid")));
  const std::string arm = R"({"session":"s1","pid":)" + session_pid + "}";

  HostOptions options;
  options.headless = false;
  HostProcess host(options);
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  ASSERT_EQ(host.post("/arm", arm).status, 200);

  // First placement: 24 points inside the right edge, 52 below the top.
  const std::string line = "lumatrellis: trell-1 (Prozess " + session_pid + ") → Terminal ";
  ASSERT_TRUE(host.wait_for_stderr(line, 20s)) << host.stderr_text();
  std::string panel;
  ASSERT_TRUE(eventually([&] { return !(panel = visible_window_of(host.pid())).empty(); }));
  std::optional<std::pair<long, long>> offset;
  EXPECT_TRUE(eventually([&] {
    offset = corner_offset(terminal, panel);
    return offset == std::make_pair(-24L, 52L);
  })) << "corner at "
      << shown(offset);

  // Drag the title bar 40 points left and 20 down, once the page has drawn it. A drag that moved
  // nothing is tried again, but only after a long wait: a slow drag tried again would move the
  // panel twice.
  auto start = frame_of(panel);
  ASSERT_TRUE(start);
  ASSERT_TRUE(eventually([&] { return title_bar_drawn(*start); }, 30s)) << "the page did not draw";
  bool dragged = false;
  for (int attempt = 0; attempt < 3 && !dragged; ++attempt) {
    long x = start->x + 160, y = start->y + 14;
    run_tool({"xdotool",
              "mousemove",
              std::to_string(x),
              std::to_string(y),
              "sleep",
              "0.1",
              "mousedown",
              "1",
              "sleep",
              "0.1",
              "mousemove",
              std::to_string(x - 20),
              std::to_string(y + 10),
              "sleep",
              "0.1",
              "mousemove",
              std::to_string(x - 40),
              std::to_string(y + 20),
              "sleep",
              "0.2",
              "mouseup",
              "1"});
    dragged = eventually(
        [&] {
          auto now = frame_of(panel);
          return now && (now->x != start->x || now->y != start->y);
        },
        10s);
  }
  ASSERT_TRUE(dragged) << "the panel did not follow the drag";
  EXPECT_TRUE(eventually([&] {
    offset = corner_offset(terminal, panel);
    return offset == std::make_pair(-64L, 72L);
  })) << "after the drag the corner is at "
      << shown(offset);

  // The terminal moves; the panel is placed again when its session shows again (always mode
  // keeps the host running while the session is disarmed).
  ASSERT_EQ(host.post("/always", R"({"session":"s1","on":true})").status, 200);
  ASSERT_EQ(host.post("/disarm", arm).status / 100, 2);
  auto before = frame_of(terminal);
  // Far enough from the bottom that the panel keeps its offset whole on the screen.
  run_tool({"xdotool", "windowmove", "--sync", terminal, "500", "150"});
  EXPECT_TRUE(eventually([&] {
    auto t = frame_of(terminal);
    return t && before && t->x != before->x;
  })) << "the terminal did not move";
  ASSERT_EQ(host.post("/arm", arm).status, 200);
  EXPECT_TRUE(eventually([&] {
    offset = corner_offset(terminal, panel);
    return offset == std::make_pair(-64L, 72L) && frame_of(panel)->x > start->x + 100;
  })) << "after the terminal moved the corner is at "
      << shown(offset);

  if (const char* shot = std::getenv("LT_SCREENSHOT"))
    run_tool({"import", "-window", "root", shot});
  host.stop();
  EXPECT_EQ(host.sanitizer_report(), "");
}

} // namespace
} // namespace lt::test
