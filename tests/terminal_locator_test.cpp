#include "panels/terminal_locator.hpp"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "panels/screen_fit.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/fake/fake_window_system.hpp"
#include "stand_in_programs.hpp"

namespace lt {
namespace {

// Claude (4242) in zsh under login in Terminal (812), as a Mac lists it.
constexpr const char* TERMINAL_PS = "    1     0 ??       /sbin/launchd\n"
                                    "  812     1 ??       /System/Applications/Utilities/"
                                    "Terminal.app/Contents/MacOS/Terminal\n"
                                    "  900   812 ttys003  login\n"
                                    "  901   900 ttys003  -zsh\n"
                                    " 4242   901 ttys003  claude\n";

class PlaceAtTerminal : public ::testing::Test {
protected:
  // Every fixture test starts from session s1 with pid 4242 (the claude line of TERMINAL_PS), one
  // Terminal window at 0,25 sized 1280×800, and a panel window labelled trell-1 that the tests
  // inspect through window_.
  PlaceAtTerminal() : app_(shell_) {
    app_.manage(std::make_shared<Core>(dir_.path() / "state.json", Persisted{}, dir_.path()));
    Session session;
    session.id = "s1";
    session.pid = 4242;
    core().sessions.lock()->emplace("s1", session);
    tools_.ps = ps_printing(TERMINAL_PS);
    tools_.osascript = (dir_.path() / "no-osascript").string();
    tools_.windows = windows_;
    terminal_at({0, 25, 1280, 800});
    WindowSettings settings;
    settings.label = "trell-1";
    window_ = static_cast<FakeWindow*>(*shell_.create_window(settings));
  }

  Core& core() { return *app_.core(); }

  std::string ps_printing(const std::string& output) {
    std::string file = dir_.file("ps-output", output);
    return dir_.script("ps", "echo run >> \"" + dir_.path().string() + "/ps-runs\"\ncat \"" + file +
                                 "\"");
  }

  // The window is owned by 812, Terminal's pid in TERMINAL_PS, and its 55 comes back as the
  // anchor's window.
  void terminal_at(Bounds bounds) {
    windows_->set_windows(std::vector<WindowListEntry>{FakeWindowSystem::window(812, bounds, 55)});
  }

  // Places trell-1 for session s1 and answers what went to standard error.
  std::string place(const std::string& session = "s1", const std::string& label = "trell-1") {
    ::testing::internal::CaptureStderr();
    place_at_terminal(app_, core(), session, label, tools_);
    return ::testing::internal::GetCapturedStderr();
  }

  // Copies the entry out under the lock, so the lock is released by the time the result is
  // returned; nullopt means the label has no entry.
  std::optional<TerminalAnchor> anchor_of(const std::string& label) {
    auto anchors = core().anchors.lock();
    auto it = anchors->find(label);
    if (it == anchors->end())
      return std::nullopt;
    return it->second;
  }
  std::optional<PanelRecord> record_of(const std::string& label) {
    auto panels = core().panels->lock();
    auto it = panels->find(label);
    if (it == panels->end())
      return std::nullopt;
    return it->second;
  }

  test::StandInDir dir_;
  FakeShell shell_;
  AppHandle app_;
  std::shared_ptr<FakeWindowSystem> windows_ = std::make_shared<FakeWindowSystem>();
  LocatorTools tools_;
  FakeWindow* window_ = nullptr;
};

TEST_F(PlaceAtTerminal, PutsTheNewPanelOnTheTerminalsTopRightCorner) {
  EXPECT_EQ(place(),
            "lumatrellis: trell-1 (Prozess 4242) → Terminal 0,25 1280×800 → Fenster 872,77\n");

  // The anchor 1256,77 is the terminal's right edge 1280 less 24 and its top 25 plus 52. The
  // window's x, 872, is 1256 less the fallback width 384, and its y is the anchor's 77 because
  // there is no offset.
  auto anchor = anchor_of("trell-1");
  ASSERT_TRUE(anchor && anchor->anchor);
  EXPECT_EQ(anchor->anchor->x, 1256);
  EXPECT_EQ(anchor->anchor->y, 77);
  EXPECT_EQ(anchor->window, 55);
  EXPECT_EQ(anchor->dx, 0);
  EXPECT_EQ(anchor->dy, 0);

  ASSERT_EQ(window_->positions().size(), 1u);
  EXPECT_EQ(window_->positions()[0], std::make_pair(872.0, 77.0));
  auto record = record_of("trell-1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->x, 872);
  EXPECT_EQ(record->y, 77);
  EXPECT_EQ(record->width, 384);
  EXPECT_EQ(record->height, 480);
  EXPECT_FALSE(record->visible);
}

TEST_F(PlaceAtTerminal, KeepsTheUsersOffsetOnAMovedTerminal) {
  place();
  // The user dragged the panel 40 points left and 20 down (the window-event handler's update).
  {
    auto anchors = core().anchors.lock();
    (*anchors)["trell-1"].dx = -40;
    (*anchors)["trell-1"].dy = 20;
  }
  // The new anchor is 1100 − 24 = 1076 and 100 + 52 = 152, so the window goes to 1076 − 40 − 384 =
  // 652 and 152 + 20 = 172.
  terminal_at({100, 100, 1000, 700});
  EXPECT_EQ(place(),
            "lumatrellis: trell-1 (Prozess 4242) → Terminal 100,100 1000×700 → Fenster 652,172\n");
  EXPECT_EQ(window_->positions().back(), std::make_pair(652.0, 172.0));
  auto anchor = anchor_of("trell-1");
  EXPECT_EQ(anchor->anchor->x, 1076);
  EXPECT_EQ(anchor->anchor->y, 152);
  EXPECT_EQ(anchor->dx, -40);
  EXPECT_EQ(anchor->dy, 20);
}

TEST_F(PlaceAtTerminal, NoTerminalWindowLeavesEverythingAsItWas) {
  place();
  {
    auto anchors = core().anchors.lock();
    (*anchors)["trell-1"].dx = -40;
  }
  auto before = anchor_of("trell-1");
  auto record_before = record_of("trell-1");

  struct Case {
    const char* name;
    std::string ps;
    std::optional<std::vector<WindowListEntry>> windows;
    std::string session;
    std::string line;
  };
  // Each case breaks one link between the session and a window: the terminal has no window, there
  // is no window list, the process table is empty, or the session is unknown (which is logged as
  // process 0).
  const Case cases[] = {
      {"terminal has no windows", TERMINAL_PS, std::vector<WindowListEntry>{}, "s1",
       "lumatrellis: kein Terminal-Fenster zu Prozess 4242 gefunden\n"},
      {"no window list", TERMINAL_PS, std::nullopt, "s1",
       "lumatrellis: kein Terminal-Fenster zu Prozess 4242 gefunden\n"},
      {"empty process table", "",
       std::vector<WindowListEntry>{FakeWindowSystem::window(812, {0, 0, 900, 900}, 9)}, "s1",
       "lumatrellis: kein Terminal-Fenster zu Prozess 4242 gefunden\n"},
      {"unknown session", TERMINAL_PS,
       std::vector<WindowListEntry>{FakeWindowSystem::window(812, {0, 0, 900, 900}, 9)}, "nope",
       "lumatrellis: kein Terminal-Fenster zu Prozess 0 gefunden\n"},
  };
  // After every failed attempt, the anchor, its window and offset, the single earlier move and the
  // record must all be as the first placement left them.
  for (const Case& c : cases) {
    tools_.ps = ps_printing(c.ps);
    windows_->set_windows(c.windows);
    EXPECT_EQ(place(c.session), c.line) << c.name;
    auto after = anchor_of("trell-1");
    EXPECT_EQ(after->anchor->x, before->anchor->x) << c.name;
    EXPECT_EQ(after->window, before->window) << c.name;
    EXPECT_EQ(after->dx, -40) << c.name;
    EXPECT_EQ(window_->positions().size(), 1u) << c.name;
    EXPECT_EQ(record_of("trell-1")->x, record_before->x) << c.name;
  }
}

TEST_F(PlaceAtTerminal, NoAnchorIsMadeWhenTheFirstPlacementFindsNothing) {
  windows_->set_windows(std::vector<WindowListEntry>{});
  place();
  EXPECT_FALSE(anchor_of("trell-1"));
  EXPECT_FALSE(record_of("trell-1"));
}

TEST_F(PlaceAtTerminal, AMissingPanelWindowDoesNothingAtAll) {
  EXPECT_EQ(place("s1", "trell-9"), "");
  EXPECT_FALSE(anchor_of("trell-9"));
  EXPECT_FALSE(record_of("trell-9"));
  EXPECT_EQ(dir_.read("ps-runs"), ""); // not even the process table was read
}

TEST_F(PlaceAtTerminal, PanelSizeFromTheWindowOrTheFallback) {
  struct Case {
    const char* name;
    std::optional<PhysicalSize> inner;
    std::optional<double> scale;
    double want_width, want_height, want_x;
  };
  // Width and height are the inner size divided by the scale factor. For example, 600×300 at 1.5
  // gives 400×200 and x = 1256 − 400 = 856. Without either value, the panel falls back to 384×480.
  const Case cases[] = {
      {"scale 1", PhysicalSize{500, 600}, 1.0, 500, 600, 756},
      {"scale 2", PhysicalSize{768, 960}, 2.0, 384, 480, 872},
      {"scale 1.5", PhysicalSize{600, 300}, 1.5, 400, 200, 856},
      {"no inner size", std::nullopt, 2.0, 384, 480, 872},
      {"no scale factor", PhysicalSize{500, 600}, std::nullopt, 384, 480, 872},
  };
  for (const Case& c : cases) {
    window_->set_inner_size(c.inner);
    window_->set_scale_factor(c.scale);
    place();
    EXPECT_EQ(window_->positions().back().first, c.want_x) << c.name;
    auto record = record_of("trell-1");
    EXPECT_EQ(record->width, c.want_width) << c.name;
    EXPECT_EQ(record->height, c.want_height) << c.name;
  }
}

TEST_F(PlaceAtTerminal, ARefusedMoveStillRecordsTheGeometry) {
  window_->fail_set_position("kaputt");
  place();
  // The move is refused, so the window records no position, yet the record still gets the computed
  // 872,77.
  EXPECT_TRUE(window_->positions().empty());
  auto record = record_of("trell-1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->x, 872);
  EXPECT_EQ(record->y, 77);
}

TEST_F(PlaceAtTerminal, KeepsTheVisibleFlagOfTheRecord) {
  // Placement keeps the visible flag of an existing record, while a record it creates starts
  // hidden.
  core().panels->lock()->operator[]("trell-1").visible = true;
  place();
  EXPECT_TRUE(record_of("trell-1")->visible);
}

// Two monitors side by side; the first one has a 30-point bar at its top.
const std::vector<Bounds> TWO_MONITORS = {{0, 30, 1280, 770}, {1280, 0, 1920, 1080}};

TEST_F(PlaceAtTerminal, KeepsThePanelOnTheWorkAreaOfTheTerminalsMonitor) {
  struct Case {
    const char* name;
    Bounds terminal;
    double dx, dy;       // the user's offset
    double want_x, want_y; // where the panel goes (384 × 480)
  };
  // The first monitor spans 0..1280 × 30..800 and the second 1280..3200 × 0..1080. Near the
  // bottom, anchor 1276,652 puts the panel's bottom at 1132, so it moves up to 800 − 480 = 320.
  // For the top-right drag, x = 1256 + 80 − 384 = 952 would cross 1280, so it is pulled back to
  // 896 on the terminal's monitor. Left of every monitor, x = −124 − 384 = −508 becomes 0 on the
  // nearest one.
  const Case cases[] = {
      {"in the middle, nothing to do", {200, 100, 800, 500}, 0, 0, 592, 152},
      {"near the bottom: up by the least", {800, 600, 500, 200}, 0, 0, 892, 320},
      {"bottom-left with a drag to the left", {0, 500, 300, 200}, -200, 0, 0, 320},
      {"at the top, dragged above the bar", {400, 0, 600, 400}, 0, -100, 592, 30},
      {"top-right corner, dragged right: stays on the first monitor", {980, 30, 300, 200}, 80, 0,
       896, 82},
      {"on the second monitor near its right edge", {2600, 900, 600, 300}, 300, 0, 2816, 600},
      {"left of every monitor: the nearest one", {-700, 300, 600, 300}, 0, 0, 0, 320},
  };
  shell_.set_work_areas(TWO_MONITORS);
  for (const Case& c : cases) {
    {
      auto anchors = core().anchors.lock();
      (*anchors)["trell-1"].dx = c.dx;
      (*anchors)["trell-1"].dy = c.dy;
    }
    terminal_at(c.terminal);
    std::string line = place();
    EXPECT_NE(line.find("→ Fenster " + whole_number_text(c.want_x) + "," +
                        whole_number_text(c.want_y) + "\n"),
              std::string::npos)
        << c.name << ": " << line;
    EXPECT_EQ(window_->positions().back(), std::make_pair(c.want_x, c.want_y)) << c.name;
    auto record = record_of("trell-1");
    EXPECT_EQ((std::array{record->x, record->y}), (std::array{c.want_x, c.want_y})) << c.name;
    auto anchor = anchor_of("trell-1");
    EXPECT_EQ((std::array{anchor->dx, anchor->dy}), (std::array{c.dx, c.dy}))
        << c.name << ": the offset stays the user's";
  }
}

TEST_F(PlaceAtTerminal, WithoutKnownScreensThePanelGoesWhereTheOffsetSays) {
  {
    auto anchors = core().anchors.lock();
    (*anchors)["trell-1"].dx = -1000;
  }
  terminal_at({0, 500, 300, 200});
  place();
  // No work areas are set, so nothing is clamped: the anchor is 300 − 24 = 276, x = 276 − 1000 −
  // 384 = −1108, and y = 500 + 52 = 552.
  EXPECT_EQ(window_->positions().back(), std::make_pair(-1108.0, 552.0));
}

TEST(FitInside, MovesTheLeastAndKeepsTheTopLeftOfAnOversizedWindow) {
  struct Case {
    Bounds window, area;
    double want_x, want_y;
  };
  // Each edge that sticks out is pulled in by just its overhang; for example, −5,450 sized 100
  // inside 0..500 becomes 0,400. A window larger than the area goes to the area's top-left, and
  // the size never changes.
  const Case cases[] = {
      {{10, 10, 100, 100}, {0, 0, 500, 500}, 10, 10},     // inside already
      {{-5, 450, 100, 100}, {0, 0, 500, 500}, 0, 400},    // over the left and bottom edges
      {{450, -20, 100, 100}, {0, 0, 500, 500}, 400, 0},   // over the right and top edges
      {{0, 0, 100, 100}, {100, 100, 100, 100}, 100, 100}, // exactly the area's size
      {{300, 300, 600, 700}, {0, 30, 500, 500}, 0, 30},   // larger than the area: top-left
      {{1290, 10, 384, 480}, {1280, 0, 1920, 1080}, 1290, 10},
  };
  for (const Case& c : cases) {
    Bounds fitted = fit_inside(c.window, c.area);
    EXPECT_EQ((std::array{fitted.x, fitted.y}), (std::array{c.want_x, c.want_y}))
        << c.window.x << "," << c.window.y;
    EXPECT_EQ((std::array{fitted.width, fitted.height}), (std::array{c.window.width, c.window.height}));
  }
}

TEST(WholeNumberText, RoundsHalfToEven) {
  struct Case {
    double value;
    const char* want;
  };
  // Halves go to the even neighbour for both signs, and −0.5 keeps its sign as "-0". Large values
  // print every digit with no exponent.
  const Case cases[] = {
      {0, "0"},     {0.5, "0"},          {1.5, "2"},      {2.5, "2"},
      {3.5, "4"},   {872.49, "872"},     {872.51, "873"}, {-0.5, "-0"},
      {-1.5, "-2"}, {-2.5, "-2"},        {-40, "-40"},    {1e20, "100000000000000000000"},
      {NAN, "NaN"}, {-INFINITY, "-inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(whole_number_text(c.value), c.want) << c.value;
}

TEST(PlacementLine, RoundsEveryNumber) {
  // As halves to even, 0.5 and 24.5 become 0 and 24, 1279.5 becomes 1280, 800.5 becomes 800, and
  // the window's 871.5 and −76.5 become 872 and −76.
  WindowInfo terminal{0.5, 24.5, 1279.5, 800.5, 1, true};
  EXPECT_EQ(placement_line("trell-12", -3, terminal, 871.5, -76.5),
            "trell-12 (Prozess -3) → Terminal 0,24 1280×800 → Fenster 872,-76");
}

} // namespace
} // namespace lt
