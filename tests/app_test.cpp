// The run-event rule, the setup hook's failure path and the in-memory shell's event loop.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "app/port_file.hpp"
#include "core_fixture.hpp"

namespace lt {
namespace {

class RunEvents : public testing::Test, public test::CoreFixture {};

TEST_F(RunEvents, OnlyAQuittingHostOrTheRestartCodeMayExit) {
  struct Case {
    bool quitting;
    std::optional<std::int32_t> code;
    bool let_through;
  };
  const Case table[] = {
      {false, std::nullopt, false},     {false, 0, false},          {false, 1, false},
      {false, RESTART_EXIT_CODE, true}, {true, std::nullopt, true}, {true, 0, true}};
  for (const Case& c : table) {
    core->quitting = c.quitting;
    EXPECT_EQ(on_run_event(app, {RunEvent::Kind::ExitRequested, c.code}), c.let_through)
        << c.quitting << " " << c.code.value_or(-1);
  }
}

TEST_F(RunEvents, ExitSavesThePendingSizeAndRemovesThePortFile) {
  publish_hook_port(core->data_dir, 47823);
  EXPECT_EQ(test::read_file(dir / "port"), "47823");
  *core->pending_size.lock() = PendingSize{400, 300, std::chrono::steady_clock::now()};
  on_run_event(app, {RunEvent::Kind::Exit, 0});
  EXPECT_FALSE(std::filesystem::exists(dir / "port"));
  EXPECT_EQ(stored().width, 400.0);
  on_run_event(app, {RunEvent::Kind::Exit, 0}); // nothing left to save or delete: silent
}

// A "port" that another host wrote since (into a folder that replaced this host's one) is that
// host's: the exit leaves it.
TEST_F(RunEvents, ExitLeavesAPortFileOfAnotherHost) {
  publish_hook_port(core->data_dir, 47823);
  for (const char* other : {"47824", "47823\n", "4782"}) {
    test::write_file(dir / "port", other);
    on_run_event(app, {RunEvent::Kind::Exit, 0});
    EXPECT_EQ(test::read_file(dir / "port"), other);
  }
}

// However the shell ends the host, the host first stops taking requests (Core::quitting, which the
// hook server answers with 503) and only then finishes: the pending panel size is saved, and
// "port" removed, with quitting already set.
TEST(HostEnd, EveryEndOfTheShellStopsRequestsBeforeTheHostFinishes) {
  struct Case {
    const char* what;
    std::function<void(test::CoreFixture&)> end;
  };
  const Case cases[] = {
      {"the display lost",
       [](test::CoreFixture& f) {
         f.shell.lose_display();
         EXPECT_TRUE(f.shell.loop_ended());
         EXPECT_EQ(f.shell.exit_code(), 1);
       }},
      {"the loop ended by the restart code",
       [](test::CoreFixture& f) {
         ASSERT_TRUE(on_run_event(f.app, {RunEvent::Kind::ExitRequested, RESTART_EXIT_CODE}));
         on_run_event(f.app, {RunEvent::Kind::Exit, RESTART_EXIT_CODE});
       }},
  };
  for (const Case& c : cases) {
    test::CoreFixture f;
    publish_hook_port(f.core->data_dir, 47823);
    *f.core->pending_size.lock() = PendingSize{400, 300, std::chrono::steady_clock::now()};
    std::optional<bool> quitting_at_save;
    f.core->today = [&] {
      quitting_at_save = f.core->quitting.load();
      return today_string();
    };
    c.end(f);
    EXPECT_EQ(quitting_at_save, true) << c.what;
    EXPECT_TRUE(f.core->quitting) << c.what;
    EXPECT_FALSE(std::filesystem::exists(f.dir / "port")) << c.what;
    EXPECT_EQ(f.stored().width, 400.0) << c.what;
  }
}

TEST_F(RunEvents, ClosingTheLastWindowDoesNotEndTheLoop) {
  std::promise<void> closed;
  std::future<void> closed_done = closed.get_future();
  ShellHooks hooks = make_shell_hooks(app);
  hooks.setup = nullptr; // Core is already registered
  std::thread loop([&] { shell.run(hooks); });
  FakeWindow* w = nullptr;
  shell.run_on_main([&] {
    w = window("trell-1");
    (void)w->close();
    shell.run_on_main([&] { closed.set_value(); });
  });
  closed_done.wait();
  shell.run_on_main([&] {
    core->quitting = true;
    shell.request_exit(0);
  });
  loop.join();
  ASSERT_GE(shell.run_events().size(), 3u);
  EXPECT_EQ(shell.run_events()[0].kind, RunEvent::Kind::ExitRequested);
  EXPECT_FALSE(shell.run_events()[0].code); // the last window closed: refused
  EXPECT_EQ(shell.run_events().back().kind, RunEvent::Kind::Exit);
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_FALSE(shell.run_on_main([] {})); // the loop has ended
}

TEST(Setup, FailsWhenTheDataDirectoryIsUnknown) {
  FakeShell shell; // no data directory
  AppHandle app(shell);
  Status s = on_setup(app);
  ASSERT_FALSE(s.ok());
  EXPECT_FALSE(app.try_core());
  EXPECT_TRUE(shell.background_only());
}

TEST(FakeShellLoop, RunsJobsFromOtherThreadsInOrderAndReturnsTheExitCode) {
  FakeShell shell;
  std::vector<int> seen;
  ShellHooks hooks;
  hooks.setup = [&](Shell&) { return ok_status(); };
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i)
      ASSERT_TRUE(shell.run_on_main([&seen, i] { seen.push_back(i); }));
    shell.run_on_main([&] { shell.request_exit(7); });
  });
  EXPECT_EQ(shell.run(hooks), 7);
  producer.join();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(FakeShellLoop, AFailedSetupEndsTheRunAtOnce) {
  FakeShell shell;
  ShellHooks hooks;
  hooks.setup = [](Shell&) -> Status { return Error{"kaputt"}; };
  testing::internal::CaptureStderr();
  EXPECT_NE(shell.run(hooks), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to setup app: kaputt\n");
  EXPECT_FALSE(shell.run_on_main([] {}));
}

} // namespace
} // namespace lt
