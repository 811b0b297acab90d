// Panel moves and resizes: pending size, panel geometry and the offset from the terminal anchor.
#include <gtest/gtest.h>

#include "app/window_events.hpp"
#include "core_fixture.hpp"

namespace lt {
namespace {

WindowEvent resized(std::uint32_t w, std::uint32_t h) {
  return {WindowEvent::Kind::Resized, PhysicalSize{w, h}, {}};
}
// A move of the user's, unless said otherwise.
WindowEvent moved(std::int32_t x, std::int32_t y, bool by_user = true) {
  WindowEvent event{WindowEvent::Kind::Moved, {}, PhysicalPosition{x, y}};
  event.by_user = by_user;
  return event;
}

class WindowEvents : public testing::Test, public test::CoreFixture {
protected:
  FakeWindow* w = window("trell-1");

  PanelRecord record() { return core->panels->lock()->at("trell-1"); }
  bool has_record() { return core->panels->lock()->count("trell-1") == 1; }
};

TEST_F(WindowEvents, AResizeKeepsTheLastSizePendingAndTheGeometry) {
  w->set_scale_factor(2.0);
  w->set_outer_position(PhysicalPosition{300, 100});
  shell.send_window_event("trell-1", resized(700, 900));
  auto first = core->pending_size.lock()->value().at;
  shell.send_window_event("trell-1", resized(768, 960));
  PendingSize pending = core->pending_size.lock()->value();
  EXPECT_EQ(pending.width, 384.0);
  EXPECT_EQ(pending.height, 480.0);
  EXPECT_GE(pending.at, first);
  PanelRecord r = record();
  EXPECT_EQ((std::array{r.x, r.y, r.width, r.height}), (std::array{150.0, 50.0, 384.0, 480.0}));
}

TEST_F(WindowEvents, AResizeWithoutPositionOrScale) {
  w->set_outer_position(std::nullopt);
  shell.send_window_event("trell-1", resized(400, 500));
  EXPECT_TRUE(core->pending_size.lock()->has_value()); // the size still counts
  EXPECT_FALSE(has_record());

  *core->pending_size.lock() = std::nullopt;
  w->set_scale_factor(std::nullopt);
  shell.send_window_event("trell-1", resized(400, 500));
  EXPECT_FALSE(core->pending_size.lock()->has_value());
}

TEST_F(WindowEvents, AMoveRecordsTheOffsetFromTheAnchor) {
  (*core->anchors.lock())["trell-1"] = TerminalAnchor{AnchorPoint{1256, 77}, 42, 0, 0};
  w->set_inner_size(PhysicalSize{384, 480});
  shell.send_window_event("trell-1", moved(832, 97));
  TerminalAnchor a = core->anchors.lock()->at("trell-1");
  EXPECT_EQ(a.dx, -40.0);
  EXPECT_EQ(a.dy, 20.0);
  EXPECT_EQ(a.window, 42);
  PanelRecord r = record();
  EXPECT_EQ((std::array{r.x, r.y, r.width, r.height}), (std::array{832.0, 97.0, 384.0, 480.0}));
}

TEST_F(WindowEvents, OnlyTheUsersMovesChangeTheOffset) {
  (*core->anchors.lock())["trell-1"] = TerminalAnchor{AnchorPoint{1256, 77}, 42, -40, 20};
  w->set_inner_size(PhysicalSize{384, 480});
  // The window manager pushes the panel up to keep it on screen: the record follows, the offset
  // stays the user's.
  shell.send_window_event("trell-1", moved(828, 445, false));
  TerminalAnchor a = core->anchors.lock()->at("trell-1");
  EXPECT_EQ((std::array{a.dx, a.dy}), (std::array{-40.0, 20.0}));
  EXPECT_EQ(record().y, 445.0);
}

// The whole way through the fake shell: which moves reach the offset, as the shell attributes
// them from the moves the host asked for.
TEST_F(WindowEvents, TheOffsetFollowsDragsAndNotPlacementsOrTheWindowManager) {
  (*core->anchors.lock())["trell-1"] = TerminalAnchor{AnchorPoint{1000, 100}, 42, 0, 0};
  w->set_inner_size(PhysicalSize{384, 480});
  auto offset = [&] {
    TerminalAnchor a = core->anchors.lock()->at("trell-1");
    return std::array{a.dx, a.dy};
  };

  // Framing: a transient 0,0, then where the host put it.
  w->report_move(PhysicalPosition{0, 0});
  ASSERT_TRUE(w->set_position(616, 100).ok());
  w->report_move(PhysicalPosition{616, 100});
  EXPECT_EQ(offset(), (std::array{0.0, 0.0}));

  // A placement near the bottom pushed up by the window manager.
  ASSERT_TRUE(w->set_position(616, 652).ok());
  w->report_move(PhysicalPosition{616, 652});
  w->report_move(PhysicalPosition{616, 320});
  EXPECT_EQ(offset(), (std::array{0.0, 0.0}));

  // The title-bar drag: every step counts, the last one is the offset.
  ASSERT_TRUE(shell.send_command("trell-1", "drag_by", {{"dx", -100}, {"dy", 10}}).has_value());
  w->report_move(PhysicalPosition{516, 330});
  EXPECT_EQ(offset(), (std::array{-100.0, 230.0}));

  // The window manager's move for the user (pointer taken, position after the release).
  w->grab_pointer();
  w->report_move(PhysicalPosition{500, 300});
  EXPECT_EQ(offset(), (std::array{-116.0, 200.0}));
  // And later a move nobody asked for.
  w->report_move(PhysicalPosition{0, 0});
  EXPECT_EQ(offset(), (std::array{-116.0, 200.0}));
}

TEST_F(WindowEvents, AMoveWithoutInnerSizeUsesTheDefaultSize) {
  (*core->anchors.lock())["trell-1"] = TerminalAnchor{AnchorPoint{1000, 50}, std::nullopt, 0, 0};
  w->set_inner_size(std::nullopt);
  shell.send_window_event("trell-1", moved(600, 60));
  EXPECT_EQ(core->anchors.lock()->at("trell-1").dx, -16.0); // 600 + 384 - 1000
  EXPECT_EQ(record().height, 480.0);
}

TEST_F(WindowEvents, AMoveCreatesNoAnchorAndKeepsOneWithoutAnchorPoint) {
  set_panel_visible(*core->panels, "trell-1", true);
  shell.send_window_event("trell-1", moved(10, 20));
  EXPECT_TRUE(core->anchors.lock()->empty());
  EXPECT_TRUE(record().visible); // the geometry leaves the shown flag alone

  (*core->anchors.lock())["trell-1"] = TerminalAnchor{std::nullopt, 7, 3, 4};
  shell.send_window_event("trell-1", moved(50, 60));
  TerminalAnchor a = core->anchors.lock()->at("trell-1");
  EXPECT_EQ((std::array{a.dx, a.dy}), (std::array{3.0, 4.0}));
}

TEST_F(WindowEvents, OtherEventsChangeNothing) {
  shell.send_window_event("trell-1", WindowEvent{});
  EXPECT_FALSE(core->pending_size.lock()->has_value());
  EXPECT_FALSE(has_record());
}

TEST(PanelRecords, VisibleAnswersWhetherTheFlagChanged) {
  PanelMap panels;
  EXPECT_FALSE(set_panel_visible(panels, "p", false)); // creating the record is no change
  EXPECT_TRUE(set_panel_visible(panels, "p", true));
  EXPECT_FALSE(set_panel_visible(panels, "p", true));
  set_panel_geometry(panels, "p", 1, 2, 3, 4);
  EXPECT_TRUE(panels.lock()->at("p").visible);
  set_panel_geometry(panels, "q", 1, 2, 3, 4);
  EXPECT_FALSE(panels.lock()->at("q").visible);
}

} // namespace
} // namespace lt
