// The headless shell: the main-thread loop and exit requests as a desktop shell has them, and
// nothing kept of windows once they are closed.
#include <gtest/gtest.h>

#include <thread>

#include "platform/headless/headless_shell.hpp"

namespace lt {
namespace {

TEST(HeadlessShell, ClosedWindowsAreFreedAndTheLastOneAsksToExit) {
  HeadlessShell shell("/data", "/res");
  int exit_requests = 0;
  ShellHooks hooks;
  hooks.setup = [&](Shell& s) {
    for (int round = 0; round < 1000; ++round) {
      WindowSettings settings;
      settings.label = "trell-" + std::to_string(round);
      Result<Window*> w = s.create_window(settings);
      EXPECT_TRUE(w);
      EXPECT_TRUE((*w)->emit("trell://state", {{"game", "2048"}}).ok());
      auto panel = s.make_native_panel(**w);
      EXPECT_TRUE(panel);
      (*panel)->set_alpha(0.5);
      EXPECT_EQ((*panel)->alpha(), 0.5);
      EXPECT_TRUE((*w)->close().ok());
      EXPECT_EQ(s.window(settings.label), nullptr) << "a closing window is not handed out";
    }
    // After the closes above have run on the main thread: none is left.
    s.run_on_main([&] {
      EXPECT_EQ(shell.window_count(), 0u);
      s.request_exit(3);
    });
    return ok_status();
  };
  hooks.run_event = [&](const RunEvent& e) {
    if (e.kind == RunEvent::Kind::ExitRequested && !e.code) {
      ++exit_requests; // refused, as the host does
      return false;
    }
    return true;
  };
  EXPECT_EQ(shell.run(std::move(hooks)), 3);
  EXPECT_EQ(exit_requests, 1); // when the last of them went
  EXPECT_FALSE(shell.run_on_main([] {})) << "jobs after the loop ended are refused";
}

TEST(HeadlessShell, JobsFromOtherThreadsRunOnTheLoopInOrder) {
  HeadlessShell shell("/data", "");
  std::vector<int> ran;
  ShellHooks hooks;
  std::thread feeder;
  hooks.setup = [&](Shell& s) {
    feeder = std::thread([&] {
      for (int i = 0; i < 100; ++i)
        s.run_on_main([&ran, i] { ran.push_back(i); });
      s.run_on_main([&] { s.request_exit(0); });
    });
    return ok_status();
  };
  EXPECT_EQ(shell.run(std::move(hooks)), 0);
  feeder.join();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
  EXPECT_FALSE(shell.resource_dir());
}

} // namespace
} // namespace lt
