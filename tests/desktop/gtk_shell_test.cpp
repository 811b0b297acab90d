// The GTK shell with real web views on a private display.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <thread>

#include "shell_harness.hpp"

using lt::test::probe_page;
using lt::test::probe_window;
using lt::test::Report;
using lt::test::ShellHarness;

#define REQUIRE_SHELL(h) ASSERT_TRUE((h).ok()) << (h).error()

TEST(GtkShellPage, CommandsAnswerJsonAndErrorsAndPolicyBlocksInlineScript) {
  ShellHarness h;
  REQUIRE_SHELL(h);
  nlohmann::json found;
  h.on_report = [&](const Report& r) {
    if (r.kind == "loaded") {
      found = r.data;
      // Closing a window whose page is mid-command must be safe.
      EXPECT_TRUE(h.shell().window("trell-1")->close());
      h.shell().run_on_main([&] { h.finish(); });
    }
  };
  EXPECT_EQ(h.run([](lt::Shell& s) { ASSERT_TRUE(s.create_window(probe_window("trell-1"))); }), 0);
  ASSERT_TRUE(found.is_object()) << "the page never reported";
  EXPECT_EQ(found["label"], "trell-1");
  // The module script ran (served with its type under nosniff); the inline one did not.
  EXPECT_EQ(found["inline"], false);
  EXPECT_EQ(found["listen"], "ok");
  EXPECT_EQ(found["echo"]["answer"],
            nlohmann::json::parse(R"({"x":1,"s":"Schach ä","list":[1,null]})"));
  EXPECT_EQ(found["unknown"]["error"], "command no_such_command not found");
  EXPECT_EQ(found["badArgs"]["error"],
            "invalid args `event` for command `plugin:event|listen`: expected a string");
  EXPECT_EQ(found["failing"]["error"], "kaputt");
}

TEST(GtkShellPage, EventSubscriptionsNeedATrellLabel) {
  ShellHarness h;
  REQUIRE_SHELL(h);
  std::vector<std::string> ready;
  h.on_report = [&](const Report& r) {
    if (r.kind == "ready") {
      ready.push_back(r.label);
      // Both pages are ready: send both an event; only the trell- window may receive it.
      if (ready.size() == 2)
        for (const char* label : {"trell-1", "panel-1"})
          h.shell().window(label)->emit("trell://game", {{"id", "2048"}});
    }
    if (r.kind == "event" && r.label == "trell-1") {
      // Give the other page time to report an event it must not have received.
      h.finish_after(300);
    }
  };
  h.run([](lt::Shell& s) {
    ASSERT_TRUE(s.create_window(probe_window("trell-1")));
    ASSERT_TRUE(s.create_window(probe_window("panel-1")));
  });
  auto refused = h.reports_of("panel-1", "loaded");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].data["listen"], "refused: plugin:event|listen not allowed on window "
                                       "\"panel-1\"");
  // The page's own commands stay open to it.
  EXPECT_EQ(refused[0].data["echo"]["answer"]["x"], 1);
  EXPECT_EQ(h.reports_of("panel-1", "event").size(), 0u);
  EXPECT_EQ(h.reports_of("trell-1", "event").size(), 1u);
}

TEST(GtkShellPage, EventsReachOnlyTheirWindowAndEarlyOnesAreHeld) {
  ShellHarness h;
  REQUIRE_SHELL(h);
  int ready = 0;
  h.on_report = [&](const Report& r) {
    if (r.kind == "ready" && ++ready == 2) {
      h.shell().window("trell-2")->emit("trell://game", {{"n", 2}});
    }
    if (r.kind == "event" && r.label == "trell-2")
      h.finish();
  };
  h.run([](lt::Shell& s) {
    auto a = s.create_window(probe_window("trell-1"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(s.create_window(probe_window("trell-2")));
    // Sent before the page even loaded: held until it says it is ready.
    (*a)->emit("trell://game", {{"n", 1}});
    (*a)->emit("trell://state", {{"n", 11}});
  });
  auto first = h.reports_of("trell-1", "event");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].data["event"], "trell://game");
  EXPECT_EQ(first[0].data["payload"], nlohmann::json({{"n", 1}}));
  EXPECT_EQ(first[1].data["event"], "trell://state");
  EXPECT_EQ(first[1].data["payload"], nlohmann::json({{"n", 11}}));
  auto second = h.reports_of("trell-2", "event");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].data["payload"], nlohmann::json({{"n", 2}}));
}

TEST(GtkShellLoop, JobsFromOtherThreadsRunOnMainAndExitRequestsGoThroughTheHook) {
  ShellHarness h;
  REQUIRE_SHELL(h);
  std::vector<lt::RunEvent> events;
  const auto main_thread = std::this_thread::get_id();
  bool job_on_main = false;
  h.run_event = [&](const lt::RunEvent& e) {
    events.push_back(e);
    // Refuse everything but the restart code.
    return e.code == lt::RESTART_EXIT_CODE;
  };
  std::thread worker;
  const int code = h.run([&](lt::Shell& s) {
    worker = std::thread([&s, &job_on_main, main_thread] {
      EXPECT_TRUE(s.run_on_main([&s, &job_on_main, main_thread] {
        job_on_main = std::this_thread::get_id() == main_thread;
        s.request_exit(3); // refused: the loop goes on
        s.run_on_main([&s] { s.request_exit(lt::RESTART_EXIT_CODE); });
      }));
    });
  });
  worker.join();
  EXPECT_TRUE(job_on_main);
  EXPECT_EQ(code, lt::RESTART_EXIT_CODE);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, lt::RunEvent::Kind::ExitRequested);
  EXPECT_EQ(events[0].code, 3);
  EXPECT_EQ(events[1].code, lt::RESTART_EXIT_CODE);
  EXPECT_EQ(events[2].kind, lt::RunEvent::Kind::Exit);
  // After the loop has ended a job is refused.
  EXPECT_FALSE(h.shell().run_on_main([] {}));
}

TEST(GtkShellLoop, ClosingTheLastWindowAsksToExitWithoutCode) {
  ShellHarness h;
  REQUIRE_SHELL(h);
  std::vector<lt::RunEvent> events;
  h.run_event = [&](const lt::RunEvent& e) {
    events.push_back(e);
    if (e.kind == lt::RunEvent::Kind::ExitRequested && !e.code)
      h.finish(7);
    return false;
  };
  const int code = h.run([](lt::Shell& s) {
    auto w = s.create_window(probe_window("trell-1"));
    ASSERT_TRUE(w);
    EXPECT_FALSE(s.create_window(probe_window("trell-1"))) << "labels are unique";
    ASSERT_TRUE((*w)->close());
    EXPECT_EQ(s.window("trell-1"), nullptr);
  });
  EXPECT_EQ(code, 7);
  ASSERT_GE(events.size(), 1u);
  EXPECT_FALSE(events[0].code.has_value());
}

// Geometry in physical pixels with GDK_SCALE 1 and 2: logical points times the scale factor.
class GtkShellGeometry : public ::testing::TestWithParam<int> {};

TEST_P(GtkShellGeometry, MovesAndSizesReportPhysicalPixels) {
  const int scale = GetParam();
  setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
  // Large enough that the window manager never shrinks a 384 x 480 window at scale 2.
  ShellHarness h(probe_page(), lt::test::DisplayOptions{2560, 1600});
  unsetenv("GDK_SCALE");
  REQUIRE_SHELL(h);
  std::optional<lt::PhysicalPosition> moved;
  std::optional<lt::PhysicalSize> resized;
  lt::Window* win = nullptr;
  h.window_event = [&](lt::Window&, const lt::WindowEvent& e) {
    if (e.kind == lt::WindowEvent::Kind::Moved)
      moved = e.position;
    if (e.kind == lt::WindowEvent::Kind::Resized)
      resized = e.size;
    if (moved && moved->x == 100 * scale && moved->y == 50 * scale && resized)
      h.finish();
  };
  h.run([&](lt::Shell& s) {
    auto settings = probe_window("trell-1");
    auto w = s.create_window(settings);
    ASSERT_TRUE(w);
    win = *w;
    EXPECT_EQ(win->scale_factor(), scale);
    ASSERT_TRUE(win->set_position(100, 50));
  });
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->x, 100 * scale);
  EXPECT_EQ(moved->y, 50 * scale);
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->width, 384u * scale);
  EXPECT_EQ(resized->height, 480u * scale);
}

INSTANTIATE_TEST_SUITE_P(Scale, GtkShellGeometry, ::testing::Values(1, 2));
