// The terminal locator on a real desktop: an xterm running a stand-in `claude` under openbox, a
// panel window of the GTK shell placed on it, dragged by the user, and placed again after the
// terminal moved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "../stand_in_programs.hpp"
#include "app/page_commands.hpp"
#include "app/window_events.hpp"
#include "panels/terminal_locator.hpp"
#include "platform/x11_window_system.hpp"
#include "shell_harness.hpp"
#include "x11_tools.hpp"

namespace lt {
namespace {

using namespace std::chrono_literals;

// Runs `job` on the shell's main thread and waits for it.
void on_main(Shell& shell, std::function<void()> job) {
  std::promise<void> done;
  auto finished = done.get_future();
  ASSERT_TRUE(shell.run_on_main([&] {
    job();
    done.set_value();
  }));
  ASSERT_EQ(finished.wait_for(20s), std::future_status::ready);
}

TEST(TerminalPlacement, PanelSitsOnTheTerminalAndKeepsTheUsersOffset) {
  test::ShellHarness h;
  ASSERT_TRUE(h.ok()) << h.error();
  test::StandInDir dir;
  set_window_system(make_x11_window_system());

  // The stand-in claude: the session's process, a child of the terminal.
  const test::Spawned xterm({"xterm", "-geometry", "100x30+40+30", "-e", dir.waiting_claude()});
  ASSERT_GT(xterm.pid(), 0);

  AppHandle app(h.shell());
  app.manage(std::make_shared<Core>(dir.path() / "state.json", Persisted{}, dir.path()));
  h.window_event = [&](Window& w, const WindowEvent& e) { on_window_event(app, w, e); };

  std::string failure;
  std::thread driver;
  h.run(
      [&](Shell&) {
        driver = std::thread([&] {
          auto fail = [&](std::string why) {
            failure = std::move(why);
            h.shell().run_on_main([&] { h.finish(); });
          };
          // The terminal is up and framed, and the stand-in runs.
          std::string terminal_id;
          if (!test::eventually([&] {
                terminal_id = test::visible_window_of(xterm.pid());
                auto f = terminal_id.empty() ? std::nullopt : test::frame_of(terminal_id);
                return f && f->top > 0 && !dir.read("pid").empty();
              }))
            return fail("the xterm did not come up");
          Session session;
          session.id = "s1";
          session.pid = std::stoi(dir.read("pid"));
          app.core()->sessions.lock()->emplace("s1", session);

          on_main(h.shell(), [&] { h.shell().create_window(test::probe_window("trell-1")); });
          std::string panel_id;
          if (!test::eventually([&] {
                panel_id = test::visible_window_of(::getpid());
                return !panel_id.empty();
              }))
            return fail("the panel window did not show");

          auto placed_at = [&](long want_dx, long want_dy) {
            std::optional<std::pair<long, long>> offset;
            bool settled = test::eventually([&] {
              offset = test::corner_offset(terminal_id, panel_id);
              return offset == std::make_pair(want_dx, want_dy);
            });
            EXPECT_TRUE(settled) << "panel corner at " << (offset ? offset->first : 0) << ","
                                 << (offset ? offset->second : 0) << " from the terminal's, want "
                                 << want_dx << "," << want_dy;
          };

          // First placement: 24 inside the right edge, 52 below the top.
          on_main(h.shell(), [&] { place_at_terminal(app, *app.core(), "s1", "trell-1"); });
          placed_at(-24, 52);

          // The user drags the panel 40 left and 20 down; the window events record the offset.
          on_main(h.shell(), [&] {
            dispatch_command(app, *h.shell().window("trell-1"), "drag_by",
                             {{"dx", -40}, {"dy", 20}});
          });
          bool recorded = test::eventually([&] {
            auto anchors = app.core()->anchors.lock();
            auto it = anchors->find("trell-1");
            return it != anchors->end() && it->second.dx == -40 && it->second.dy == 20;
          });
          EXPECT_TRUE(recorded) << "the move did not reach the anchor's offset";

          // The terminal moves; the next placement follows it and keeps the offset.
          auto before = test::frame_of(terminal_id);
          test::run_tool({"xdotool", "windowmove", "--sync", terminal_id, "300", "200"});
          bool moved = test::eventually([&] {
            auto t = test::frame_of(terminal_id);
            return t && before && (t->x != before->x || t->y != before->y);
          });
          EXPECT_TRUE(moved) << "the terminal did not move";
          on_main(h.shell(), [&] { place_at_terminal(app, *app.core(), "s1", "trell-1"); });
          placed_at(-24 - 40, 52 + 20);

          if (const char* shot = std::getenv("LT_SCREENSHOT"))
            test::run_tool({"import", "-window", "root", shot});
          h.shell().run_on_main([&] { h.finish(); });
        });
      },
      60000);
  driver.join();
  set_window_system(nullptr);
  EXPECT_EQ(failure, "");
}

} // namespace
} // namespace lt
