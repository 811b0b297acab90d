// A closed panel lets go of its GTK window and web view on the real shell, however it closed, and
// the view it leaves serves the next panel as that panel's own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "../temp_dir.hpp"
#include "domain/app_handle.hpp"
#include "domain/core.hpp"
#include "domain/panel_registry.hpp"
#include "panels/panel_handle.hpp"
#include "panels/panel_window.hpp"
#include "platform/gtk_shell.hpp"
#include "shell_harness.hpp"

namespace lt {
namespace {

using test::probe_page;
using test::probe_window;
using test::Report;
using test::ShellHarness;
using test::TempDir;

struct HowItCloses {
  const char* name;
  bool wait_for_page;  // the page said it is ready before the panel closes
  bool fade_out_first; // the panel starts fading out and closes in the middle of it
};

void PrintTo(const HowItCloses& how, std::ostream* os) {
  *os << how.name;
}

class PanelRelease : public ::testing::TestWithParam<HowItCloses> {};

TEST_P(PanelRelease, ClosedPanelsLeaveNoWindowAndOneSpareView) {
  const HowItCloses how = GetParam();
  ShellHarness h(probe_page());
  ASSERT_TRUE(h.ok()) << h.error();
  const LiveNativeWindows before = live_native_windows();
  TempDir dir;
  AppHandle app(h.shell());
  app.manage(std::make_shared<Core>(dir / "state.json", Persisted{}, dir.path()));
  Core& core = *app.core();
  constexpr int PANELS = 3;
  int opened = 0;
  std::function<void()> next;
  const auto close = [&](const std::string& label) {
    const std::string session = "s-" + label;
    core.label_by_session.lock()->emplace(session, label);
    core.session_by_label.lock()->emplace(label, session);
    if (how.fade_out_first)
      fade_panel(app, label, false);
    close_session_panel(app, core, session);
    EXPECT_EQ(h.shell().window(label), nullptr) << label;
  };
  const auto open = [&](const std::string& label) {
    ASSERT_TRUE(create_panel(app, core, label));
    app.panels().get(label)->panel_order_front_regardless();
  };
  // Panels come and go one after the other beside trell-1, which stays open until they are done.
  next = [&] {
    if (opened == PANELS) {
      close("trell-1");
      h.finish_when(
          [&] {
            const LiveNativeWindows now = live_native_windows();
            // Only the view kept for the next panel is left.
            return now.windows == before.windows && now.views == before.views + 1;
          },
          20);
      return;
    }
    const std::string label = "trell-" + std::to_string(++opened + 1);
    open(label);
    if (!how.wait_for_page) {
      close(label);
      next();
    }
  };
  h.on_report = [&](const Report& r) {
    if (r.kind != "ready")
      return;
    if (r.label == "trell-1") {
      next();
    } else if (how.wait_for_page) {
      close(r.label);
      next();
    }
  };
  EXPECT_EQ(h.run([&](Shell&) { open("trell-1"); }), 0);
  EXPECT_EQ(opened, PANELS);
  const LiveNativeWindows now = live_native_windows();
  EXPECT_EQ(now.windows - before.windows, 0) << "windows of closed panels still alive";
  EXPECT_EQ(now.views - before.views, 1) << "views beside the one kept";
}

INSTANTIATE_TEST_SUITE_P(Closing, PanelRelease,
                         ::testing::Values(HowItCloses{"BeforeItsPageLoaded", false, false},
                                           HowItCloses{"WithItsPageReady", true, false},
                                           HowItCloses{"WhileFadingOut", true, true}),
                         [](const ::testing::TestParamInfo<HowItCloses>& info) {
                           return info.param.name;
                         });

// The next window gets the closed window's view: its page knows the new window's label, its
// commands reach the new window, and events reach it; the closed window hears nothing more.
TEST(PanelViewReuse, TheNextWindowsPageIsItsOwn) {
  ShellHarness h(probe_page());
  ASSERT_TRUE(h.ok()) << h.error();
  const LiveNativeWindows before = live_native_windows();
  LiveNativeWindows after_first{};
  bool second_made = false;
  h.on_report = [&](const Report& r) {
    if (r.label == "trell-1" && r.kind == "ready") {
      after_first = live_native_windows();
      ASSERT_TRUE(h.shell().window("trell-1")->close());
      h.shell().run_on_main([&] {
        second_made = true;
        ASSERT_TRUE(h.shell().create_window(probe_window("trell-2")));
      });
    }
    if (r.label == "trell-2" && r.kind == "ready") {
      ASSERT_TRUE(h.shell().window("trell-2")->emit("trell://game", {{"id", "mines"}}));
    }
    if (r.label == "trell-2" && r.kind == "event")
      h.shell().run_on_main([&] { h.finish(); });
  };
  EXPECT_EQ(h.run([](Shell& s) { ASSERT_TRUE(s.create_window(probe_window("trell-1"))); }), 0);
  ASSERT_TRUE(second_made);
  // No new view was made for the second window.
  EXPECT_EQ(live_native_windows().views, after_first.views);
  EXPECT_EQ(after_first.views, before.views + 1);

  auto loaded = h.reports_of("trell-2", "loaded");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].data["label"], "trell-2");
  EXPECT_EQ(loaded[0].data["listen"], "ok");
  EXPECT_EQ(loaded[0].data["echo"]["answer"]["x"], 1);
  auto events = h.reports_of("trell-2", "event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data["payload"]["id"], "mines");
  // trell-1 reported once each, before it closed.
  EXPECT_EQ(h.reports_of("trell-1", "loaded").size(), 1u);
  EXPECT_EQ(h.reports_of("trell-1", "ready").size(), 1u);
  EXPECT_TRUE(h.reports_of("trell-1", "event").empty());
}

} // namespace
} // namespace lt
