// The host's page commands and window-event handler on the real GTK shell: what they do to real
// windows, at scale factor 1 and 2.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.hpp"
#include "app/page_commands.hpp"
#include "app/window_events.hpp"
#include "domain/store.hpp"
#include "shell_harness.hpp"

namespace lt {
namespace {

using test::probe_page;
using test::probe_window;
using test::Report;
using test::ShellHarness;

// Makes a unique directory under /tmp from the XXXXXX template with mkdtemp and removes it with
// all its contents on destruction; a failed removal is swallowed through the error_code rather
// than thrown.
class TempData {
public:
  TempData() {
    char tmpl[] = "/tmp/lt-gtk-host-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempData() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The parameter is the GDK scale factor, instantiated below with 1 and 2.
class HostOnGtk : public ::testing::TestWithParam<int> {};

TEST_P(HostOnGtk, DragByMovesByLogicalPointsAndWindowEventsKeepRecordAndPendingSize) {
  const int scale = GetParam();
  // GDK_SCALE is set only while the harness is built and cleared right after, so later tests do
  // not inherit it.
  setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
  ShellHarness h(probe_page(), test::DisplayOptions{2560, 1600});
  unsetenv("GDK_SCALE");
  ASSERT_TRUE(h.ok()) << h.error();
  TempData dir;
  AppHandle app(h.shell());
  // The host's core keeps its state file in the temporary directory and starts from an empty
  // Persisted.
  app.manage(std::make_shared<Core>(dir.path() / "state.json", Persisted{}, dir.path()));
  Core& core = *app.core();

  Window* win = nullptr;
  bool dragged = false;
  // Every window event first goes through the host's own handler, which updates the panel record
  // and pending size; only Moved events steer the test.
  h.window_event = [&](Window& w, const WindowEvent& e) {
    on_window_event(app, w, e);
    if (e.kind != WindowEvent::Kind::Moved)
      return;
    // The flag makes the drag happen once. At scale 2 the window first reports (200, 100);
    // dragging 10 points must then bring x to 220, which is 110 times 2.
    if (!dragged && e.position.x == 100 * scale && e.position.y == 50 * scale) {
      // Placed where asked: now drag it as the page's title bar would.
      dragged = true;
      auto answer = dispatch_command(app, *win, "drag_by", {{"dx", 10}, {"dy", -5.5}});
      ASSERT_TRUE(answer && answer->ok());
      // A successful drag_by answers JSON null.
      EXPECT_TRUE((*answer)->is_null());
    } else if (dragged && e.position.x == 110 * scale) {
      h.finish();
    }
  };
  h.run([&](Shell& s) {
    auto w = s.create_window(probe_window("trell-1"));
    ASSERT_TRUE(w);
    win = *w;
    ASSERT_TRUE(win->set_position(100, 50));
  });
  ASSERT_TRUE(dragged);
  auto pos = win->outer_position();
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->x, 110 * scale);
  // -5.5 points: whole logical points on the window system, so 44 or 45.
  EXPECT_NEAR(pos->y, 44.5 * scale, 0.5 * scale);
  // The record stays in logical points at every scale: x 110 and the 384 x 480 size, not their
  // doubled values.
  auto record = core.panels->lock()->at("trell-1");
  EXPECT_EQ(record.x, 110);
  EXPECT_EQ(record.width, 384);
  EXPECT_EQ(record.height, 480);
  auto pending = *core.pending_size.lock();
  ASSERT_TRUE(pending) << "the first Resized sets the pending size";
  EXPECT_EQ(pending->width, 384);
  EXPECT_EQ(pending->height, 480);
}

INSTANTIATE_TEST_SUITE_P(Scale, HostOnGtk, ::testing::Values(1, 2));

TEST(HostOnGtkPages, AStoredGameReachesTheOtherPanelsButNotTheSender) {
  ShellHarness h;
  ASSERT_TRUE(h.ok()) << h.error();
  TempData dir;
  AppHandle app(h.shell());
  app.manage(std::make_shared<Core>(dir.path() / "state.json", Persisted{}, dir.path()));
  Core& core = *app.core();
  // Each trell- label gets a session, s1 to s3, so each panel belongs to a session of its own.
  for (int i = 1; i <= 3; ++i)
    core.session_by_label.lock()->emplace("trell-" + std::to_string(i), "s" + std::to_string(i));

  const nlohmann::json state = {{"summary", "8 Punkte"}, {"tiles", nlohmann::json::array()}};
  int ready = 0, received = 0;
  // Commands from the probe pages go straight to the host's dispatcher.
  h.command = [&](Window& w, const std::string& name, const nlohmann::json& args) {
    return dispatch_command(app, w, name, args);
  };
  h.on_report = [&](const Report& r) {
    // Once all three pages are ready, trell-1 applies a game state.
    if (r.kind == "ready" && ++ready == 3) {
      auto answer = dispatch_command(app, *h.shell().window("trell-1"), "game_apply",
                                     {{"id", "2048"}, {"state", state}});
      ASSERT_TRUE(answer && answer->ok());
    }
    // Any two event reports, expected from trell-2 and trell-3, end the wait after a grace period.
    if (r.kind == "event" && ++received == 2) {
      // Give the sender time to show an event it must not get.
      h.finish_after(300);
    }
  };
  h.run([](Shell& s) {
    for (const char* label : {"trell-1", "trell-2", "trell-3"})
      ASSERT_TRUE(s.create_window(probe_window(label)));
  });
  EXPECT_TRUE(h.reports_of("trell-1", "event").empty());
  for (const char* label : {"trell-2", "trell-3"}) {
    auto events = h.reports_of(label, "event");
    ASSERT_EQ(events.size(), 1u) << label;
    EXPECT_EQ(events[0].data["event"], "trell://game");
    EXPECT_EQ(events[0].data["payload"], nlohmann::json({{"id", "2048"}, {"state", state}}));
  }
  // The applied state is also kept in the store under the game's id.
  EXPECT_EQ(store_snapshot(core).games.at("2048"), state);
}

} // namespace
} // namespace lt
