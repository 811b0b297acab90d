// Session panels over the in-memory shell: building, showing, fading and closing the windows.
#include "panels/session_panels.hpp"

#include <gtest/gtest.h>

#include "turn_deltas.hpp"

#include "domain/store.hpp"
#include "link_test_support.hpp"
#include "panels/panel_handle.hpp"
#include "panels/panel_window.hpp"
#include "platform/fake/fake_shell.hpp"

namespace lt {
namespace {

using Calls = std::vector<std::string>;

// Shorthands for the delta builders in turn_deltas.hpp. The tests pass changed(true) when a
// session's panel should open.
TurnDelta changed(bool opened = false) { return test::changed_delta(opened); }
TurnDelta removed() { return test::removed_delta(); }

// Wires a FakeShell into an AppHandle and gives it a Core whose stored panel size is 400 by 520,
// with its state file in a temporary directory. The members are declared dir_, shell_, app_, so
// shell_ exists before app_ is built from it and is destroyed after it.
class SessionPanels : public ::testing::Test {
protected:
  SessionPanels() : app_(shell_) {
    Persisted store;
    store.width = 400;
    store.height = 520;
    app_.manage(std::make_shared<Core>(dir_.path() / "state.json", store, dir_.path()));
  }

  Core& core() { return *app_.core(); }

  // Replaces the whole session entry under the sessions lock, so any other fields of that id fall
  // back to their defaults.
  void set_session(const std::string& id, bool armed, Gate gate, bool dismissed = false) {
    Session s;
    s.id = id;
    s.armed = armed;
    s.gate = gate;
    s.dismissed = dismissed;
    (*core().sessions.lock())[id] = s;
  }

  // Runs one update and answers what it wrote to standard error.
  std::string update(const std::string& id, const TurnDelta& delta) {
    ::testing::internal::CaptureStderr();
    // Stderr is captured only around this call, so output from earlier setup is not part of the
    // answer.
    update_session_panel(app_, id, delta);
    return ::testing::internal::GetCapturedStderr();
  }

  // Copies the record out while holding the panels lock, so the caller inspects a snapshot after
  // the lock is released.
  std::optional<PanelRecord> record(const std::string& label) {
    auto panels = core().panels->lock();
    auto it = panels->find(label);
    if (it == panels->end())
      return std::nullopt;
    return it->second;
  }

  // An unknown label gives an empty list. A closed panel's state is still readable, which the
  // removal test relies on to read its last calls.
  Calls calls(const std::string& label) {
    auto state = shell_.panel_state(label);
    return state ? state->calls : Calls{};
  }

  testing::TempDir dir_;
  FakeShell shell_;
  AppHandle app_;
};

// The first shown update builds window trell-1, so labels start at 1. Its size comes from the
// stored 400x520, and it starts invisible and unfocused; the fade-in at the end of the calls shows
// it.
TEST_F(SessionPanels, AShownSessionGetsAPanelBuiltAsAFloatingNonFocusingWindow) {
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  FakeWindow* w = shell_.fake_window("trell-1");
  ASSERT_NE(w, nullptr);
  const WindowSettings& s = w->settings();
  EXPECT_EQ(s.page, "index.html");
  EXPECT_EQ(s.title, "lumatrellis");
  EXPECT_EQ(s.width, 400);
  EXPECT_EQ(s.height, 520);
  EXPECT_EQ(s.min_width, 280);
  EXPECT_EQ(s.min_height, 400);
  EXPECT_TRUE(s.resizable);
  EXPECT_FALSE(s.decorations);
  EXPECT_FALSE(s.visible);
  EXPECT_FALSE(s.focused);
  EXPECT_EQ(s.background.r, 10);
  EXPECT_EQ(s.background.a, 255);
  // Converted, set up, then state, fade-in and order front — in this order.
  EXPECT_EQ(calls("trell-1"),
            (Calls{"convert", "floating=1", "key_only_if_needed=1", "autoresizing=18", "level=4",
                   "style=136", "collection=256", "hides_on_deactivate=0", "works_when_modal=1",
                   "ignores_mouse=0", "animate=1/0.14", "order_front"}));
  // Exactly one state event carries the session id to the page.
  ASSERT_EQ(w->emitted().size(), 1u);
  EXPECT_EQ(w->emitted()[0].event, "trell://state");
  EXPECT_EQ(w->emitted()[0].payload["sessionId"], "s1");
  ASSERT_TRUE(record("trell-1"));
  EXPECT_TRUE(record("trell-1")->visible);
  EXPECT_NE(app_.panels().get("trell-1"), nullptr);
}

// A second shown update of a visible panel only orders it front: no conversion and no fade again.
// A further state event is still sent, which makes two in all.
TEST_F(SessionPanels, AShownSessionUpdatedAgainIsSentItsStateAndOrderedFrontWithoutAFade) {
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  shell_.panel_state("trell-1")->calls.clear();
  update("s1", changed(false));
  EXPECT_EQ(calls("trell-1"), (Calls{"order_front"}));
  EXPECT_EQ(shell_.fake_window("trell-1")->emitted().size(), 2u);
}

// Closing the gate makes the window ignore the mouse and then fades it to alpha 0 with the same
// 0.14 as the fade-in. The window stays open. Hiding also commits the pending 300x410 size into
// the store and empties the pending slot.
TEST_F(SessionPanels, AHiddenSessionFadesOutStaysOrderedInAndCommitsThePendingSize) {
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  shell_.panel_state("trell-1")->calls.clear();
  *core().pending_size.lock() = PendingSize{300, 410, std::chrono::steady_clock::now()};
  set_session("s1", true, Gate::Closed);
  update("s1", changed());
  EXPECT_EQ(calls("trell-1"), (Calls{"ignores_mouse=1", "animate=0/0.14"}));
  EXPECT_FALSE(record("trell-1")->visible);
  EXPECT_FALSE(shell_.fake_window("trell-1")->closed());
  EXPECT_EQ(store_snapshot(core()).width, 300);
  EXPECT_FALSE(core().pending_size.lock()->has_value());
  // Shown again: faded in, not built again.
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  EXPECT_EQ(shell_.window_labels(), (std::vector<std::string>{"trell-1"}));
  EXPECT_TRUE(record("trell-1")->visible);
}

// With reduce_motion the fade becomes an immediate alpha=0. dismissed=true hides the panel even
// though its gate is open.
TEST_F(SessionPanels, WithReducedMotionTheFadeSetsTheAlphaAtOnceAfterTheMouseFlag) {
  shell_.panel_template.reduce_motion = true;
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  shell_.panel_state("trell-1")->calls.clear();
  set_session("s1", true, Gate::Open, /*dismissed=*/true);
  update("s1", changed());
  EXPECT_EQ(calls("trell-1"), (Calls{"ignores_mouse=1", "alpha=0"}));
}

// Removal closes the window, clears both label maps and the anchor, and drops the record and the
// handle. The native panel's last two calls are released_when_closed=1, then restore.
TEST_F(SessionPanels, RemovalClosesThePanelAndForgetsItsLabel) {
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  core().anchors.lock()->emplace("trell-1", TerminalAnchor{});
  core().sessions.lock()->erase("s1");
  update("s1", removed());
  EXPECT_EQ(shell_.window_labels(), std::vector<std::string>{});
  EXPECT_TRUE(core().label_by_session.lock()->empty());
  EXPECT_TRUE(core().session_by_label.lock()->empty());
  EXPECT_TRUE(core().anchors.lock()->empty());
  EXPECT_FALSE(record("trell-1"));
  EXPECT_EQ(app_.panels().get("trell-1"), nullptr);
  const Calls c = calls("trell-1");
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[c.size() - 2], "released_when_closed=1");
  EXPECT_EQ(c.back(), "restore");
  // The same id later gets a new label and a new window.
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  EXPECT_EQ(shell_.window_labels(), std::vector<std::string>{"trell-2"});
}

// A panel is on screen only once its page has drawn: until then, and from the moment its page is
// lost until the page loaded anew has drawn, its record says so, for the arrow keys. That it is
// meant to be shown (the record's visible, the session's panel in the status answer) stays.
TEST_F(SessionPanels, TheRecordFollowsWhetherThePanelsPageHasDrawnUntilThePanelCloses) {
  // With page_drawn false, the built panel's page has not drawn, so the record starts visible but
  // not drawn.
  shell_.panel_template.page_drawn = false;
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  ASSERT_TRUE(record("trell-1"));
  EXPECT_TRUE(record("trell-1")->visible);
  EXPECT_FALSE(record("trell-1")->drawn);
  EXPECT_TRUE(session_visible((*core().sessions.lock())["s1"]));

  auto page = shell_.panel_state("trell-1");
  // Each change to the page's drawn flag reaches the record at once, and visible is never touched.
  for (bool drawn : {true, false, true}) {
    page->set_page_drawn(drawn);
    EXPECT_EQ(record("trell-1")->drawn, drawn);
    EXPECT_TRUE(record("trell-1")->visible);
  }
  // A panel faded out and in keeps what its page is.
  set_session("s1", true, Gate::Closed);
  update("s1", changed());
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  EXPECT_TRUE(record("trell-1")->drawn);

  // After removal, a late page event must not create the record again.
  core().sessions.lock()->erase("s1");
  update("s1", removed());
  page->set_page_drawn(false);
  EXPECT_FALSE(record("trell-1")) << "a closed panel's page leaves no record behind";
}

// A flood of changes while the main thread is busy: one job per session waits, and it leaves the
// panels as the last change says.
TEST_F(SessionPanels, ChangesWhileAnUpdateWaitsJoinItAndLeaveThePanelAsTheLastOneSays) {
  // Two thousand requests for two sessions collapse into one queued job each, as run_pending
  // returning 2 shows. s1's last request (i = 999, odd) is changed(false), yet the panel is built
  // and visible because the gate is open, and it has sent only one state event.
  set_session("s1", true, Gate::Open);
  set_session("s2", true, Gate::Open);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) {
    request_panel_update(app_, "s1", changed(i % 2 == 0));
    request_panel_update(app_, "s2", changed());
  }
  EXPECT_EQ(shell_.run_pending(), 2u);
  ASSERT_TRUE(record("trell-1"));
  EXPECT_TRUE(record("trell-1")->visible);
  EXPECT_EQ(shell_.fake_window("trell-1")->emitted().size(), 1u);

  // Hidden, then shown again before the job runs: shown, never faded.
  shell_.panel_state("trell-1")->calls.clear();
  (*core().sessions.lock())["s1"].gate = Gate::Closed;
  // Hide and then show before the job runs: the single job sees only the final state, so the sole
  // call is order_front, with no fade-out or fade-in.
  request_panel_update(app_, "s1", changed());
  (*core().sessions.lock())["s1"].gate = Gate::Open;
  request_panel_update(app_, "s1", changed(true));
  EXPECT_EQ(shell_.run_pending(), 1u);
  EXPECT_TRUE(record("trell-1")->visible);
  EXPECT_EQ(calls("trell-1"), (Calls{"order_front"}));
  (void)::testing::internal::GetCapturedStderr();
}

// Ended and started again before the update ran: the old panel is closed and a new one built,
// as if each change had had a job of its own.
TEST_F(SessionPanels, ASessionEndedAndStartedAgainBeforeItsUpdateGetsANewPanel) {
  // A removal followed by a re-add, both queued: run_pending counts the job plus the window's
  // close. trell-1's record goes, and a fresh trell-2 is built and visible.
  set_session("s1", true, Gate::Open);
  update("s1", changed(true));
  core().sessions.lock()->erase("s1");
  request_panel_update(app_, "s1", removed());
  set_session("s1", true, Gate::Open);
  request_panel_update(app_, "s1", changed(true));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(shell_.run_pending(), 2u) << "the job and the window's close";
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(shell_.window_labels(), std::vector<std::string>{"trell-2"});
  EXPECT_FALSE(record("trell-1"));
  ASSERT_TRUE(record("trell-2"));
  EXPECT_TRUE(record("trell-2")->visible);
}

// A removal for an id that has no label creates no label and leaves the other panel alone.
TEST_F(SessionPanels, RemovingASessionThatNeverHadAnUpdateTouchesNothing) {
  set_session("s2", true, Gate::Open);
  update("s2", changed(true));
  update("never", removed());
  EXPECT_EQ(shell_.window_labels(), std::vector<std::string>{"trell-1"});
  EXPECT_EQ(core().label_by_session.lock()->size(), 1u);
}

// A hidden session still uses up a label (trell-1) without a window, which is why the shown
// session's window is trell-2. An id absent from sessions is still given trell-3, in both
// directions of the map.
TEST_F(SessionPanels, LabelsCountAcrossAllSessionsHiddenOnesIncluded) {
  set_session("hidden", false, Gate::Closed);
  update("hidden", changed());
  EXPECT_EQ(shell_.window_labels(), std::vector<std::string>{})
      << "a hidden session gets no window";
  set_session("shown", true, Gate::Open);
  update("shown", changed(true));
  EXPECT_EQ(shell_.window_labels(), std::vector<std::string>{"trell-2"});
  // An id no longer in the map is labelled anew and takes the hidden path.
  update("gone", changed());
  EXPECT_EQ((*core().label_by_session.lock())["gone"], "trell-3");
  EXPECT_EQ((*core().session_by_label.lock())["trell-3"], "gone");
  EXPECT_EQ(label_for_session(core(), "shown"), "trell-2");
}

// A failed build prints one line naming the label and the error, leaves no record and keeps the
// pending size unchanged. The retry builds under the same label trell-1.
TEST_F(SessionPanels, AFailedBuildPrintsTheLineAndChangesNothingElse) {
  set_session("s1", true, Gate::Open);
  *core().pending_size.lock() = PendingSize{300, 410, std::chrono::steady_clock::now()};
  shell_.fail_create_window("kein Bildschirm");
  EXPECT_EQ(update("s1", changed(true)),
            "lumatrellis: Fenster trell-1 ließ sich nicht bauen: kein Bildschirm\n");
  EXPECT_FALSE(record("trell-1"));
  EXPECT_TRUE(core().pending_size.lock()->has_value());
  // The next update tries again.
  shell_.fail_create_window("");
  update("s1", changed(false));
  EXPECT_EQ(shell_.window_labels(), std::vector<std::string>{"trell-1"});
}

// When the native panel cannot be obtained, the window exists anyway and the error line adds a
// prefix to the message. After the next update, one state event has been sent in all and the
// record is visible. Removal still closes the window.
TEST_F(SessionPanels, AWindowWithoutANativePanelIsKeptOutOfSightUntilRemoved) {
  set_session("s1", true, Gate::Open);
  shell_.fail_native_panel("kein X11");
  EXPECT_EQ(
      update("s1", changed(true)),
      "lumatrellis: Fenster trell-1 ließ sich nicht bauen: Failed to get NSWindow: kein X11\n");
  ASSERT_NE(shell_.fake_window("trell-1"), nullptr);
  // A later update takes the existing-window path: state and record, but no panel to show.
  update("s1", changed(true));
  EXPECT_EQ(shell_.fake_window("trell-1")->emitted().size(), 1u);
  EXPECT_TRUE(record("trell-1")->visible);
  update("s1", removed());
  EXPECT_EQ(shell_.window_labels(), std::vector<std::string>{});
}

// takes_focus_anyway makes the build print a warning. rfind at position 0 is a prefix check that
// the warning is the first captured line. The panel is still ordered front.
TEST_F(SessionPanels, APanelThatMayTakeTheFocusIsWarnedAboutAndStillShown) {
  shell_.panel_template.takes_focus_anyway = true;
  set_session("s1", true, Gate::Open);
  // The warning comes right after the build, before the placement's own line.
  EXPECT_EQ(
      update("s1", changed(true))
          .rfind("lumatrellis: trell-1 nimmt womöglich den Fokus — Panel-Einstellungen greifen "
                 "nicht\n",
                 0),
      0u);
  EXPECT_EQ(calls("trell-1").back(), "order_front");
}

// Snake_case names and two of the camelCase names map to calls. isFloatingPanel, a capitalised
// name and can_become_main_window are ignored. Each case uses a fresh FakePanel so that calls do
// not pile up.
TEST(PanelOption, OnlyTheKnownNamesReachThePanel) {
  struct Case {
    const char* name;
    const char* call; // nullptr: ignored
  };
  const Case cases[] = {
      {"hidesOnDeactivate", "hides_on_deactivate=1"},
      {"hides_on_deactivate", "hides_on_deactivate=1"},
      {"is_floating_panel", "floating=1"},
      {"isFloatingPanel", nullptr},
      {"becomesKeyOnlyIfNeeded", "key_only_if_needed=1"},
      {"becomes_key_only_if_needed", "key_only_if_needed=1"},
      {"can_become_main_window", nullptr},
      {"Is_floating_panel", nullptr},
  };
  for (const auto& c : cases) {
    auto state = std::make_shared<FakePanel::State>();
    FakePanel panel(state);
    apply_panel_option(panel, c.name, true);
    EXPECT_EQ(state->calls, c.call ? Calls{c.call} : Calls{}) << c.name;
  }
}

// Accepts every kind and does nothing; it serves only as a distinct delegate object.
struct Handler final : PanelEventHandler {
  bool responds_to(Kind) const override { return true; }
  void handle(Kind, double, double) override {}
};

// shown_panel opens session s1 and returns the handle registered for trell-1.
class PanelHandles : public SessionPanels {
protected:
  std::shared_ptr<PanelHandle> shown_panel() {
    set_session("s1", true, Gate::Open);
    update("s1", changed(true));
    return app_.panels().get("trell-1");
  }
};

// panel_to_window hands over the window once and then answers null. Afterwards the panel state
// reports that it is not converted.
TEST_F(PanelHandles, ToWindowAnswersTheWindowOnceThenNone) {
  auto handle = shown_panel();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->panel_to_window(), shell_.fake_window("trell-1"));
  EXPECT_EQ(handle->panel_to_window(), nullptr);
  EXPECT_FALSE(shell_.panel_state("trell-1")->converted);
}

// set_panel_delegate saves the native panel's delegate from before the first replacement and puts
// it back when given null. Each replaced handler is released, as the use counts of 1 show.
TEST_F(PanelHandles, DelegatesKeepTheFirstSavedOneAndRestoreIt) {
  auto handle = shown_panel();
  NativePanel& native = handle->panel_native();
  // No handler ever and no delegate: removing changes nothing.
  handle->set_panel_delegate(nullptr);
  EXPECT_EQ(native.delegate(), nullptr);

  auto original = std::make_shared<Handler>();
  native.set_delegate(original);
  auto first = std::make_shared<Handler>(), second = std::make_shared<Handler>();
  handle->set_panel_delegate(first);
  handle->set_panel_delegate(second);
  EXPECT_EQ(native.delegate(), second);
  EXPECT_EQ(first.use_count(), 1) << "the first handler is released";
  handle->set_panel_delegate(nullptr);
  EXPECT_EQ(native.delegate(), original);
  EXPECT_EQ(second.use_count(), 1);
}

// With no earlier delegate saved, passing null leaves the current handler in place.
TEST_F(PanelHandles, AHandlerOnAWindowWithoutDelegateCannotBeRemoved) {
  auto handle = shown_panel();
  auto h = std::make_shared<Handler>();
  handle->set_panel_delegate(h);
  handle->set_panel_delegate(nullptr);
  EXPECT_EQ(handle->panel_native().delegate(), h) << "nothing was saved to go back to";
}

// A converted panel refuses key and main status, yet reports itself floating and
// key-only-if-needed. panel_as_any wraps the handle itself as a shared_ptr<PanelHandle>.
TEST_F(PanelHandles, AConvertedPanelNeverBecomesKeyOrMain) {
  auto handle = shown_panel();
  EXPECT_FALSE(handle->panel_can_become_key());
  EXPECT_FALSE(handle->panel_can_become_main());
  EXPECT_TRUE(handle->panel_is_floating());
  EXPECT_TRUE(handle->panel_becomes_key_only_if_needed());
  auto any = handle->panel_as_any();
  EXPECT_EQ(std::any_cast<std::shared_ptr<PanelHandle>>(any), handle);
}

} // namespace
} // namespace lt
