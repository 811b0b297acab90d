// The session watcher's passes over the in-memory shell, with a clock the test moves by hand and
// a window list the test scripts.
#include "panels/session_watcher.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "core_fixture.hpp"
#include "panels/panel_handle.hpp"
#include "domain/panel_records.hpp"
#include "panels/panel_window.hpp"
#include "panels/session_panels.hpp"
#include "platform/fake/fake_window_system.hpp"

namespace lt {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

constexpr std::int32_t TERMINAL = 0x1200007;
constexpr std::int32_t PANEL = 0x3400009;

// Runs the shell's main-thread jobs on a thread of its own, as the real main thread would while
// the watcher waits for an answer.
class MainThread {
public:
  explicit MainThread(FakeShell& shell) : shell_(shell), thread_([this] { loop(); }) {}
  ~MainThread() {
    stop_ = true;
    thread_.join();
  }
  // Waits until every job queued before this call has run.
  void settle() {
    std::promise<void> done;
    shell_.run_on_main([&done] { done.set_value(); });
    done.get_future().wait();
  }

private:
  void loop() {
    while (!stop_) {
      shell_.run_pending();
      std::this_thread::sleep_for(1ms);
    }
  }
  FakeShell& shell_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A process id that no process has any more.
std::int32_t dead_pid() {
  pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class Watcher : public ::testing::Test, protected test::CoreFixture {
protected:
  Watcher() {
    tools_.now = [this] { return now_; };
    tools_.windows = windows_;
    watcher_ = std::make_unique<SessionWatcher>(app, tools_);
  }

  void advance(std::chrono::milliseconds by) { now_ += by; }

  // A shown session with its panel built, marked visible, anchored on window `terminal`.
  void shown_session(const std::string& id, const std::string& label,
                     std::optional<std::int32_t> terminal = TERMINAL, std::int32_t pid = 0) {
    Session s;
    s.id = id;
    s.pid = pid;
    s.armed = true;
    s.gate = Gate::Open;
    (*core->sessions.lock())[id] = s;
    ASSERT_EQ(label_for_session(*core, id), label);
    ASSERT_TRUE(create_panel(app, *core, label));
    shell.panel_state(label)->window_number = PANEL;
    shell.panel_state(label)->calls.clear();
    set_panel_visible(*core->panels, label, true);
    if (terminal)
      (*core->anchors.lock())[label].window = *terminal;
  }

  void show_windows(bool terminal_on, bool panel_on = true) {
    windows_->set_windows(std::vector<WindowListEntry>{
        FakeWindowSystem::window(100, {0, 0, 800, 600}, TERMINAL, terminal_on),
        FakeWindowSystem::window(200, {0, 0, 384, 480}, PANEL, panel_on)});
  }

  bool visible(const std::string& label) { return (*core->panels->lock())[label].visible; }
  Calls calls(const std::string& label) { return shell.panel_state(label)->calls; }
  // Whether "state.json" is there once every change so far is saved.
  bool state_file_written() {
    core->saver.flush();
    return std::filesystem::exists(dir / "state.json");
  }

  WatchClock::time_point now_ = WatchClock::now();
  std::shared_ptr<FakeWindowSystem> windows_ = std::make_shared<FakeWindowSystem>();
  WatcherTools tools_;
  std::unique_ptr<SessionWatcher> watcher_;
};

// --- the pending panel size ----------------------------------------------------------------

TEST_F(Watcher, APendingSizeIsSavedOnceItIsAtLeast400msOld) {
  struct Case {
    std::chrono::milliseconds age;
    bool saved;
  };
  for (const Case& c : {Case{0ms, false}, Case{300ms, false}, Case{399ms, false}, Case{400ms, true},
                        Case{1500ms, true}}) {
    std::filesystem::remove(dir / "state.json");
    *core->pending_size.lock() = PendingSize{512, 640, now_ - c.age};
    watcher_->pass();
    EXPECT_EQ(state_file_written(), c.saved) << c.age.count() << " ms";
    EXPECT_EQ(core->pending_size.lock()->has_value(), !c.saved) << c.age.count() << " ms";
    *core->pending_size.lock() = std::nullopt;
  }
}

TEST_F(Watcher, ASizeChangedAgainBeforeItSettledIsSavedOnceWithItsLastValue) {
  *core->pending_size.lock() = PendingSize{500, 600, now_};
  advance(300ms);
  watcher_->pass(); // 300 ms old: waits for the next pass
  EXPECT_FALSE(state_file_written());

  advance(150ms);
  *core->pending_size.lock() = PendingSize{520, 610, now_}; // the resize goes on
  advance(350ms);
  watcher_->pass(); // the new size is only 350 ms old
  EXPECT_FALSE(state_file_written());

  advance(500ms);
  watcher_->pass();
  ASSERT_TRUE(state_file_written());
  EXPECT_EQ(stored().width, 520);
  EXPECT_EQ(stored().height, 610);

  std::filesystem::remove(dir / "state.json");
  advance(500ms);
  watcher_->pass(); // nothing pending: nothing written again
  EXPECT_FALSE(state_file_written());
}

// --- following the terminal window ---------------------------------------------------------

TEST_F(Watcher, WithoutAShownSessionNoWindowListIsReadAndNoJobQueued) {
  Session hidden;
  hidden.armed = true; // gate closed: not shown
  (*core->sessions.lock())["s1"] = hidden;
  watcher_->pass();
  EXPECT_EQ(windows_->calls(), 0);
  EXPECT_EQ(shell.run_pending(), 0u);
}

TEST_F(Watcher, APanelFadesOnlyWhenItsTerminalsPresenceChanges) {
  MainThread main(shell);
  shown_session("s1", "trell-1");
  struct Step {
    bool terminal_on;
    Calls fade; // what the panel is told in this pass
  };
  const std::vector<Step> steps = {
      {true, {}}, // shown and on screen already: nothing
      {false, {"ignores_mouse=1", "animate=0/0.14"}},
      {false, {}},
      {true, {"ignores_mouse=0", "animate=1/0.14"}},
      {true, {}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    show_windows(steps[i].terminal_on);
    watcher_->pass();
    main.settle();
    EXPECT_EQ(calls("trell-1"), steps[i].fade) << "pass " << i;
    EXPECT_EQ(visible("trell-1"), steps[i].terminal_on) << "pass " << i;
    shell.panel_state("trell-1")->calls.clear();
  }
}

// A window list that lets something else happen while it is being read.
class ListingWhile final : public WindowSystem {
public:
  ListingWhile(std::shared_ptr<WindowSystem> inner, std::function<void()> meanwhile)
      : inner_(std::move(inner)), meanwhile_(std::move(meanwhile)) {}
  std::optional<std::vector<WindowListEntry>> list_windows() override {
    if (auto run = std::exchange(meanwhile_, nullptr))
      run();
    return inner_->list_windows();
  }

private:
  std::shared_ptr<WindowSystem> inner_;
  std::function<void()> meanwhile_;
};

TEST_F(Watcher, ASessionHiddenWhileTheWindowsAreListedStaysHidden) {
  MainThread main(shell);
  shown_session("s1", "trell-1");
  show_windows(true);
  // `!trell off` arrives after the pass took the session as shown, and its panel update fades the
  // panel out before the pass looks at the terminal.
  tools_.windows = std::make_shared<ListingWhile>(windows_, [&] {
    (*core->sessions.lock())["s1"].armed = false;
    TurnDelta hidden;
    hidden.changed = true;
    request_panel_update(app, "s1", hidden);
    main.settle();
  });
  SessionWatcher watcher(app, tools_);
  watcher.pass();
  main.settle();
  EXPECT_FALSE(visible("trell-1"));
  EXPECT_EQ(calls("trell-1"), (Calls{"ignores_mouse=1", "animate=0/0.14"}));
}

TEST_F(Watcher, NoWindowListCountsEveryTerminalAsOffScreen) {
  MainThread main(shell);
  shown_session("s1", "trell-1");
  windows_->set_windows(std::nullopt);
  watcher_->pass();
  main.settle();
  EXPECT_FALSE(visible("trell-1"));
  EXPECT_EQ(calls("trell-1"), (Calls{"ignores_mouse=1", "animate=0/0.14"}));
}

TEST_F(Watcher, AShownSessionNotPlacedYetIsLeftAlone) {
  struct Case {
    const char* what;
    bool labelled;
    bool anchored;
  };
  for (const Case& c : {Case{"no label", false, false}, Case{"no anchor", true, false},
                        Case{"anchor without window", true, true}}) {
    Session s;
    s.armed = true;
    s.gate = Gate::Open;
    (*core->sessions.lock())[c.what] = s;
    if (c.labelled)
      (*core->label_by_session.lock())[c.what] = std::string("trell-") + c.what;
    if (c.anchored)
      (*core->anchors.lock())[std::string("trell-") + c.what] = TerminalAnchor{};
  }
  show_windows(false);
  watcher_->pass();
  EXPECT_EQ(windows_->calls(), 1);
  EXPECT_EQ(shell.run_pending(), 0u) << "no fade and no window-number query";
  EXPECT_TRUE(core->panels->lock()->empty());
}

TEST_F(Watcher, APanelMissingFromTheScreenIsBroughtToTheCurrentDesktopAndPlacedAgain) {
  MainThread main(shell);
  shown_session("s1", "trell-1");
  for (int pass = 0; pass < 2; ++pass) { // at every pass while the panel stays missing
    show_windows(true, false);
    ::testing::internal::CaptureStderr();
    watcher_->pass();
    main.settle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls("trell-1"), (Calls{"collection=258", "order_front", "collection=256"}));
    // Placed again: the locator looked for the session's terminal.
    EXPECT_NE(err.find("kein Terminal-Fenster zu Prozess 0 gefunden"), std::string::npos) << err;
    shell.panel_state("trell-1")->calls.clear();
  }
  show_windows(true, true);
  watcher_->pass();
  main.settle();
  EXPECT_EQ(calls("trell-1"), Calls{});
}

TEST_F(Watcher, AWindowNumberThatComesAfterTheDeadlineIsDiscarded) {
  shown_session("s1", "trell-1");
  show_windows(true, false); // an answer in time would bring the panel over
  // Nobody runs the main thread while the watcher waits.
  watcher_->pass();
  // The query runs late now; its answer finds no one waiting and nothing more is queued.
  EXPECT_EQ(shell.run_pending(), 1u);
  EXPECT_EQ(calls("trell-1"), Calls{});
}

TEST_F(Watcher, APanelWithoutAWindowNumberIsNotBroughtOver) {
  MainThread main(shell);
  shown_session("s1", "trell-1");
  shown_session("s2", "trell-2");
  shell.panel_state("trell-1")->window_number = 0;
  shell.panel_state("trell-2")->window_number = -5;
  show_windows(true, false);
  watcher_->pass();
  main.settle();
  EXPECT_EQ(calls("trell-1"), Calls{});
  EXPECT_EQ(calls("trell-2"), Calls{});
}

TEST_F(Watcher, TheWindowNumberQueryAnswersTheLow32BitsOfAPositiveNumber) {
  shown_session("s1", "trell-1");
  struct Case {
    std::int64_t number;
    std::optional<std::int32_t> reply;
  };
  for (const Case& c : {Case{0x3400009, 0x3400009}, Case{0x1'0000'0005, 5}, Case{0xFFFF'FFFF, -1},
                        Case{0, std::nullopt}, Case{-3, std::nullopt}}) {
    shell.panel_state("trell-1")->window_number = c.number;
    EXPECT_EQ(query_window_number_job(app, "trell-1"), c.reply) << c.number;
  }
  EXPECT_EQ(query_window_number_job(app, "trell-9"), std::nullopt);
}

// --- removing sessions whose process is gone -----------------------------------------------

TEST_F(Watcher, SessionsWhoseProcessIsGoneAreRemovedAtTheFirstCheckAfter3Seconds) {
  const std::int32_t gone = dead_pid();
  const auto add = [&](const std::string& id, std::int32_t pid) {
    Session s;
    s.id = id;
    s.pid = pid;
    (*core->sessions.lock())[id] = s;
    (void)label_for_session(*core, id); // it had a panel update, so its removal is queued
  };
  add("unknown pid", 0);
  add("alive", static_cast<std::int32_t>(getpid()));
  add("gone", gone);

  advance(2999ms);
  watcher_->pass(); // two whole seconds: not yet
  EXPECT_EQ(core->sessions.lock()->size(), 3u);

  advance(1ms);
  watcher_->pass();
  EXPECT_EQ(core->sessions.lock()->count("gone"), 0u);
  EXPECT_EQ(core->sessions.lock()->size(), 2u);
  EXPECT_EQ(shell.run_pending(), 1u) << "one removal, closing the panel";
  EXPECT_EQ(core->label_by_session.lock()->count("gone"), 0u);

  // The timer restarted at the check: the next one is 3 s later, and removes nothing more.
  advance(2500ms);
  watcher_->pass();
  advance(600ms);
  watcher_->pass();
  EXPECT_EQ(core->sessions.lock()->size(), 2u);
  EXPECT_EQ(shell.run_pending(), 0u);
}

TEST_F(Watcher, ASessionRemovedBeforeItsReapGivesTheAllFalseDeltaAndQueuesNothing) {
  // The reap collects ids under one hold of the sessions and removes each under another: an id
  // that went away in between (a "/session/end" of its own) comes back as no change.
  TurnDelta delta = end_session(*core->sessions.lock(), "already gone");
  EXPECT_EQ(delta, TurnDelta{});
  request_panel_update(app, "already gone", delta);
  EXPECT_EQ(shell.run_pending(), 0u);
}

} // namespace
} // namespace lt
