// Panel placement a user can rely on, on a real desktop (openbox on a private display): the panel
// frame stays on the work area wherever the terminal is, only the user's moves (the title-bar
// drag, the window manager's move while the button is held on the panel) set the offset that
// later placements keep, and a terminal program with several windows gets the panel on its
// front-most window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "../stand_in_programs.hpp"
#include "app/page_commands.hpp"
#include "app/window_events.hpp"
#include "panels/terminal_locator.hpp"
#include "platform/x11_window_system.hpp"
#include "shell_harness.hpp"
#include "x11_tools.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;

constexpr long SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 800;

struct Area {
  long x = 0, y = 0, width = SCREEN_WIDTH, height = SCREEN_HEIGHT;
};

// The work area the window manager publishes for the first desktop; the screen without one.
Area work_area() {
  std::string text = run_tool({"xprop", "-root", "-notype", "_NET_WORKAREA"});
  Area area;
  if (auto eq = text.find('='); eq != std::string::npos) {
    std::string numbers = text.substr(eq + 1);
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    std::istringstream(numbers) >> area.x >> area.y >> area.width >> area.height;
  }
  return area;
}

bool inside(const Frame& f, const Area& a) {
  return f.x >= a.x && f.y >= a.y && f.x + f.width <= a.x + a.width &&
         f.y + f.height <= a.y + a.height;
}

std::string shown(const std::optional<Frame>& f) {
  if (!f)
    return "(gone)";
  return std::to_string(f->width) + "x" + std::to_string(f->height) + "+" + std::to_string(f->x) +
         "+" + std::to_string(f->y);
}

// The host parts the tests drive, over the real GTK shell: one session "s1" whose panel is
// "trell-1", the window-event handler, and the moves it was told about. The body runs on a
// thread of its own while the shell's loop runs on the test's thread.
class Desk {
public:
  explicit Desk(ShellHarness& h) : h_(h), app_(h.shell()) {
    app_.manage(std::make_shared<Core>(dir.path() / "state.json", Persisted{}, dir.path()));
    h.window_event = [this](Window& w, const WindowEvent& e) {
      on_window_event(app_, w, e);
      if (e.kind == WindowEvent::Kind::Moved) {
        std::lock_guard guard(lock_);
        last_move_ = e.position;
      }
    };
  }

  StandInDir dir;
  std::string panel; // the panel's X window id, once open

  // Runs `job` on the shell's main thread and waits for it.
  void on_main(std::function<void()> job) {
    std::promise<void> done;
    auto finished = done.get_future();
    ASSERT_TRUE(h_.shell().run_on_main([&] {
      job();
      done.set_value();
    }));
    ASSERT_EQ(finished.wait_for(60s), std::future_status::ready);
  }

  void start_session(pid_t pid) {
    Session session;
    session.id = "s1";
    session.pid = pid;
    app_.core()->sessions.lock()->emplace("s1", session);
  }

  bool open_panel() {
    on_main([&] { h_.shell().create_window(probe_window("trell-1")); });
    return eventually([&] { return !(panel = visible_window_of(::getpid())).empty(); });
  }

  void place() { on_main([&] { place_at_terminal(app_, *app_.core(), "s1", "trell-1"); }); }

  // The page's title-bar drag by (dx, dy), as the page sends it.
  void drag_by(double dx, double dy) {
    on_main([&] {
      dispatch_command(app_, *h_.shell().window("trell-1"), "drag_by", {{"dx", dx}, {"dy", dy}});
    });
  }

  std::pair<double, double> offset() {
    auto anchors = app_.core()->anchors.lock();
    auto it = anchors->find("trell-1");
    return it == anchors->end() ? std::make_pair(0.0, 0.0)
                                : std::make_pair(it->second.dx, it->second.dy);
  }

  // The panel frame once it stands where the host last put it and the host has been told of
  // its position (so every move before has reached the window-event handler).
  std::optional<Frame> settled_where_placed() {
    std::optional<Frame> f;
    bool ok = eventually(
        [&] {
          PanelRecord record = app_.core()->panels->lock()->operator[]("trell-1");
          f = frame_of(panel);
          return f && f->x == std::lround(record.x) && f->y == std::lround(record.y) &&
                 told_of(*f);
        },
        30s);
    EXPECT_TRUE(ok) << "the panel did not come to where it was placed: " << shown(f);
    return f;
  }

  // Whether the last move the host was told of is the frame's position.
  bool told_of(const Frame& f) {
    std::lock_guard guard(lock_);
    return last_move_ && last_move_->x == f.x && last_move_->y == f.y;
  }

private:
  ShellHarness& h_;
  AppHandle app_;
  std::mutex lock_;
  std::optional<PhysicalPosition> last_move_;
};

// Runs `body` with a desk on a private display with openbox.
void on_desk(const std::function<void(Desk&)>& body) {
  ShellHarness h;
  ASSERT_TRUE(h.ok()) << h.error();
  set_window_system(make_x11_window_system());
  Desk desk(h);
  std::thread driver;
  h.run(
      [&](Shell&) {
        driver = std::thread([&] {
          body(desk);
          if (const char* shot = std::getenv("LT_SCREENSHOT"))
            run_tool({"import", "-window", "root", shot});
          h.shell().run_on_main([&] { h.finish(); });
        });
      },
      110000);
  driver.join();
  set_window_system(nullptr);
}

// The terminal's X window id once it shows, framed, with the stand-in session running in it.
std::string terminal_up(pid_t terminal_pid, Desk& desk) {
  std::string id;
  bool up = eventually(
      [&] {
        id = visible_window_of(terminal_pid);
        auto f = id.empty() ? std::nullopt : frame_of(id);
        return f && f->top > 0 && !desk.dir.read("pid").empty();
      },
      30s);
  return up ? id : std::string();
}

// Moves the terminal's frame to (x, y) and answers its frame once it stands there. A window
// manager that takes the asked position for the client's rather than the frame's is asked once
// more with the difference made good.
std::optional<Frame> move_terminal(const std::string& id, long x, long y) {
  std::optional<Frame> f = frame_of(id);
  for (long ask_x = x, ask_y = y, round = 0; f && round < 2; ++round) {
    const Frame before = *f;
    run_tool({"xdotool", "windowmove", "--sync", id, std::to_string(ask_x), std::to_string(ask_y)});
    eventually(
        [&] {
          f = frame_of(id);
          return f && ((f->x == x && f->y == y) || f->x != before.x || f->y != before.y);
        },
        10s);
    if (!f || (f->x == x && f->y == y))
      break;
    ask_x += x - f->x;
    ask_y += y - f->y;
  }
  return f;
}

TEST(PanelPlacement, StaysOnTheWorkAreaWithATerminalAtEveryEdgeAndCorner) {
  on_desk([](Desk& desk) {
    // A dock along the top: the work area is smaller than the screen.
    const Spawned dock({LT_DESK_WINDOWS, "dock", "40"});
    ASSERT_TRUE(eventually([] { return work_area().y == 40; }, 30s)) << "the dock took no room";
    const Area area = work_area();

    const Spawned xterm({"xterm", "-geometry", "40x8+300+300", "-e", desk.dir.waiting_claude()});
    const std::string terminal = terminal_up(xterm.pid(), desk);
    ASSERT_FALSE(terminal.empty()) << "the xterm did not come up";
    desk.start_session(std::stoi(desk.dir.read("pid")));
    ASSERT_TRUE(desk.open_panel()) << "the panel window did not show";

    const auto size = frame_of(terminal);
    ASSERT_TRUE(size);
    const long left = area.x, right = area.x + area.width - size->width;
    const long top = area.y, bottom = area.y + area.height - size->height;
    const long middle_x = (left + right) / 2, middle_y = (top + bottom) / 2;
    struct Case {
      const char* name;
      long x, y;
    };
    const Case cases[] = {
        {"top-left corner", left, top},         {"top edge", middle_x, top},
        {"top-right corner", right, top},       {"right edge", right, middle_y},
        {"bottom-right corner", right, bottom}, {"bottom edge", middle_x, bottom},
        {"bottom-left corner", left, bottom},   {"left edge", left, middle_y},
    };
    for (const Case& c : cases) {
      auto t = move_terminal(terminal, c.x, c.y);
      ASSERT_TRUE(t && t->x == c.x && t->y == c.y)
          << c.name << ": the terminal did not move there: " << shown(t);
      desk.place();
      auto panel = desk.settled_where_placed();
      ASSERT_TRUE(panel) << c.name;
      EXPECT_TRUE(inside(*panel, area))
          << c.name << ": the panel " << shown(panel) << " is not inside the work area";
      EXPECT_EQ(desk.offset(), std::make_pair(0.0, 0.0))
          << c.name << ": the host's own placement changed the offset";
    }
  });
}

TEST(PanelPlacement, OnlyTheUsersMovesSetTheOffsetThatPlacementsKeep) {
  on_desk([](Desk& desk) {
    const Area area = work_area();
    const Spawned xterm({"xterm", "-geometry", "100x30+300+200", "-e", desk.dir.waiting_claude()});
    const std::string terminal = terminal_up(xterm.pid(), desk);
    ASSERT_FALSE(terminal.empty()) << "the xterm did not come up";
    desk.start_session(std::stoi(desk.dir.read("pid")));
    ASSERT_TRUE(desk.open_panel()) << "the panel window did not show";
    desk.place();
    ASSERT_TRUE(desk.settled_where_placed());

    // The title-bar drag, step by step as the page sends it: 300 left, 20 down.
    using Step = std::pair<double, double>;
    for (auto [dx, dy] : {Step{-100, 10}, Step{-100, 10}, Step{-100, 0}}) {
      auto before = frame_of(desk.panel);
      desk.drag_by(dx, dy);
      ASSERT_TRUE(eventually([&] {
        auto now = frame_of(desk.panel);
        return before && now && now->x == before->x + dx && now->y == before->y + dy;
      })) << "the panel did not follow the drag";
    }
    ASSERT_TRUE(eventually([&] { return desk.offset() == std::make_pair(-300.0, 20.0); }))
        << "the drag gave the offset " << desk.offset().first << "," << desk.offset().second;

    // Another program moves the panel down over the screen's edge and the window manager keeps
    // it on screen: neither move is the user's.
    auto before = frame_of(desk.panel);
    run_tool({"xdotool", "windowmove", desk.panel, std::to_string(before->x),
              std::to_string(SCREEN_HEIGHT - 100)});
    ASSERT_TRUE(eventually([&] {
      auto now = frame_of(desk.panel);
      return now && now->y != before->y && desk.told_of(*now);
    })) << "the panel was not moved";
    EXPECT_EQ(desk.offset(), std::make_pair(-300.0, 20.0)) << "a move not the user's counted";

    // The terminal in the bottom-left corner: the panel stays on the work area, the offset stays.
    auto size = frame_of(terminal);
    auto t = move_terminal(terminal, 0, area.y + area.height - size->height);
    ASSERT_TRUE(t && t->x == 0) << "the terminal did not move: " << shown(t);
    desk.place();
    auto panel = desk.settled_where_placed();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(inside(*panel, area)) << "the panel " << shown(panel) << " is off the work area";
    EXPECT_EQ(desk.offset(), std::make_pair(-300.0, 20.0));

    // Back in the middle, the panel returns to the user's spot.
    ASSERT_TRUE(move_terminal(terminal, 300, 200));
    desk.place();
    ASSERT_TRUE(desk.settled_where_placed());
    EXPECT_EQ(corner_offset(terminal, desk.panel), std::make_pair(-24L - 300, 52L + 20));

    // The window manager's move while the button is held on the panel (Alt and drag): the
    // user's, so it sets the offset. A window manager that starts the move late on a busy
    // machine may find the button up already and move nothing: the drag is tried again then
    // (the offset is checked against wherever the panel ends up).
    auto start = frame_of(desk.panel);
    std::optional<Frame> moved;
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto from = frame_of(desk.panel);
      const long px = from->x + from->width / 2, py = from->y + from->height / 2;
      run_tool({"xdotool", "mousemove", std::to_string(px), std::to_string(py), "keydown", "alt",
                "mousedown", "1", "sleep", "0.2", "mousemove", std::to_string(px + 30),
                std::to_string(py), "sleep", "0.2", "mousemove", std::to_string(px + 60),
                std::to_string(py + 10), "sleep", "0.3", "mouseup", "1", "keyup", "alt"});
      if (eventually(
              [&] {
                return (moved = frame_of(desk.panel)) && moved->x != start->x &&
                       desk.told_of(*moved);
              },
              10s))
        break;
    }
    ASSERT_TRUE(moved && moved->x != start->x)
        << "the window manager did not move the panel: " << shown(moved);
    EXPECT_TRUE(eventually([&] {
      auto now = frame_of(desk.panel);
      return now && desk.told_of(*now) &&
             desk.offset() ==
                 std::make_pair(-300.0 + (now->x - start->x), 20.0 + (now->y - start->y));
    })) << "the window manager's move for the user gave the offset " << desk.offset().first
        << "," << desk.offset().second;
  });
}

TEST(PanelPlacement, GoesToTheFrontWindowOfATerminalProgramWithSeveralWindows) {
  on_desk([](Desk& desk) {
    const Spawned program({LT_DESK_WINDOWS, "terminal", "60,60,700,500", "520,240,700,500", "--",
                           desk.dir.waiting_claude()});
    ASSERT_GT(program.pid(), 0);
    std::vector<std::string> windows;
    ASSERT_TRUE(eventually(
        [&] {
          std::istringstream ids(
              run_tool({"xdotool", "search", "--onlyvisible", "--pid",
                        std::to_string(program.pid())}));
          windows.clear();
          for (std::string id; ids >> id;)
            if (auto f = frame_of(id); f && f->top > 0)
              windows.push_back(id);
          return windows.size() == 2 && !desk.dir.read("pid").empty();
        },
        30s))
        << "the two windows did not come up framed";
    desk.start_session(std::stoi(desk.dir.read("pid")));
    ASSERT_TRUE(desk.open_panel()) << "the panel window did not show";

    // Raise each in turn; the panel goes to the one in front.
    for (int round = 0; round < 2; ++round) {
      for (const std::string& front : windows) {
        run_tool({"xdotool", "windowactivate", "--sync", front});
        auto on_top = [&] {
          auto candidates = application_windows(*window_system(), program.pid());
          return !candidates.empty() && std::to_string(candidates.front().number) == front;
        };
        ASSERT_TRUE(eventually(on_top)) << "window " << front << " did not come to the front";
        desk.place();
        ASSERT_TRUE(desk.settled_where_placed());
        EXPECT_EQ(corner_offset(front, desk.panel), std::make_pair(-24L, 52L))
            << "the panel is not on the front window " << front;
      }
    }
  });
}

} // namespace
} // namespace lt::test
