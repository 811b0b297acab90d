// The arrow-key listener over the in-memory key source: which keys it swallows, which panel gets
// them, and what it says and tells the pages when it starts.
#include <gtest/gtest.h>

#include <thread>

#include "core_fixture.hpp"
#include "panels/key_listener.hpp"
#include "platform/fake/fake_key_source.hpp"

namespace lt {
namespace {

constexpr const char* KEYS_ON =
    "lumatrellis: Pfeiltasten sind an, solange der Zeiger über dem Fenster steht.\n";
constexpr const char* NO_LISTENER =
    "lumatrellis: Der Tastenlauscher ließ sich nicht anlegen — es bleibt beim Wischen.\n";

TEST(KeyNames, TheFourArrowsAndNothingElse) {
  struct Case {
    std::uint64_t code;
    std::optional<std::string_view> name;
  };
  for (const Case& c : std::vector<Case>{{123, "left"},
                                         {124, "right"},
                                         {125, "down"},
                                         {126, "up"},
                                         {122, std::nullopt},
                                         {127, std::nullopt},
                                         {0, std::nullopt},
                                         {(1ull << 32) + 123, std::nullopt}})
    EXPECT_EQ(key_name(c.code), c.name) << c.code;
}

// Names of the key events each window's page received, in order.
std::vector<std::string> keys_sent(FakeWindow* window) {
  std::vector<std::string> names;
  for (const EmittedEvent& e : window->emitted())
    if (e.event == "trell://key")
      names.push_back(e.payload.is_string() ? e.payload.get<std::string>() : e.payload.dump());
  return names;
}

// A host with two panel windows and their records, and the listener's key callback.
class KeyEvents : public testing::Test, public test::CoreFixture {
protected:
  FakeWindow* one = open_panel("trell-1", "s1");
  FakeWindow* two = open_panel("trell-2", "s2");
  TapContext tap{app, core->panels};

  // A panel's record; `drawn`: its page has drawn (it is on screen when shown).
  void place(const std::string& label, double x, double y, double w, double h, bool shown,
             bool drawn = true) {
    set_panel_geometry(*core->panels, label, x, y, w, h);
    set_panel_visible(*core->panels, label, shown);
    set_panel_drawn(*core->panels, label, drawn);
  }
  // One key press at (x, y); answers whether it was swallowed, after the main thread sent.
  bool press(std::uint64_t code, std::optional<PointerPosition> at) {
    bool swallowed = on_key_event(tap, code, at);
    shell.run_pending();
    return swallowed;
  }
};

TEST_F(KeyEvents, TheLeftAndTopEdgesBelongToThePanelTheRightAndBottomEdgesDoNot) {
  place("trell-1", 100, 50, 200, 100, true);
  struct Case {
    double x, y;
    bool over;
  };
  for (const Case& c : std::vector<Case>{{100, 50, true},
                                         {100, 149.5, true},
                                         {299.5, 50, true},
                                         {200, 100, true},
                                         {300, 100, false},
                                         {200, 150, false},
                                         {99.5, 100, false},
                                         {200, 49.5, false},
                                         {300, 150, false}}) {
    one->clear_emitted();
    EXPECT_EQ(press(KEY_CODE_LEFT, PointerPosition{c.x, c.y}), c.over) << c.x << "," << c.y;
    EXPECT_EQ(keys_sent(one).size(), c.over ? 1u : 0u) << c.x << "," << c.y;
  }
}

TEST_F(KeyEvents, EachPressSendsItsPlainNameToThePanelUnderThePointer) {
  place("trell-1", 0, 0, 100, 100, true);
  place("trell-2", 200, 0, 100, 100, true);
  for (std::uint64_t code : {KEY_CODE_LEFT, KEY_CODE_LEFT, KEY_CODE_UP, KEY_CODE_RIGHT})
    EXPECT_TRUE(press(code, PointerPosition{250, 50}));
  EXPECT_TRUE(press(KEY_CODE_DOWN, PointerPosition{50, 50}));
  EXPECT_EQ(keys_sent(two), (std::vector<std::string>{"left", "left", "up", "right"}));
  EXPECT_EQ(keys_sent(one), (std::vector<std::string>{"down"}));
}

TEST_F(KeyEvents, OtherKeysAndKeysWithoutAPointerPassUntouched) {
  place("trell-1", 0, 0, 100, 100, true);
  EXPECT_FALSE(press(0, PointerPosition{50, 50}));   // "a"
  EXPECT_FALSE(press(36, PointerPosition{50, 50}));  // return
  EXPECT_FALSE(press(127, PointerPosition{50, 50})); // next to the arrows
  EXPECT_FALSE(press(KEY_CODE_LEFT, std::nullopt));
  EXPECT_TRUE(keys_sent(one).empty());
}

TEST_F(KeyEvents, OverlappingShownPanelsGiveTheKeyToExactlyOne) {
  place("trell-1", 0, 0, 300, 300, true);
  place("trell-2", 100, 100, 300, 300, true);
  EXPECT_TRUE(press(KEY_CODE_UP, PointerPosition{150, 150}));
  EXPECT_EQ(keys_sent(one).size() + keys_sent(two).size(), 1u);
  EXPECT_EQ(keys_sent(one), (std::vector<std::string>{"up"})) << "the first record in map order";
}

TEST_F(KeyEvents, AFadedPanelPassesTheKeyOnOrToAShownOneBelowIt) {
  place("trell-1", 0, 0, 300, 300, false);
  EXPECT_FALSE(press(KEY_CODE_LEFT, PointerPosition{150, 150}));
  place("trell-2", 100, 100, 300, 300, true);
  EXPECT_TRUE(press(KEY_CODE_LEFT, PointerPosition{150, 150}));
  EXPECT_TRUE(keys_sent(one).empty());
  EXPECT_EQ(keys_sent(two), (std::vector<std::string>{"left"}));
}

// A panel meant to be shown is held invisible until its page has drawn, and again from the
// moment its page is lost until the page loaded anew has drawn: the keys stay with the focused
// window meanwhile, and nothing is kept for the page that comes.
TEST_F(KeyEvents, APanelWhosePageHasNotDrawnPassesTheKeyOnOrToADrawnOneBelowIt) {
  place("trell-1", 0, 0, 300, 300, true, false);
  EXPECT_FALSE(press(KEY_CODE_LEFT, PointerPosition{150, 150}));
  place("trell-2", 100, 100, 300, 300, true, true);
  EXPECT_TRUE(press(KEY_CODE_UP, PointerPosition{150, 150}));
  EXPECT_TRUE(keys_sent(one).empty());
  EXPECT_EQ(keys_sent(two), (std::vector<std::string>{"up"}));
  // Neither drawn nor shown: nothing; drawn and shown again: the first in map order once more.
  set_panel_drawn(*core->panels, "trell-2", false);
  EXPECT_FALSE(press(KEY_CODE_UP, PointerPosition{150, 150}));
  set_panel_drawn(*core->panels, "trell-1", true);
  EXPECT_TRUE(press(KEY_CODE_DOWN, PointerPosition{150, 150}));
  EXPECT_EQ(keys_sent(one), (std::vector<std::string>{"down"}));
}

TEST_F(KeyEvents, APageLostBetweenHitAndSendGetsNothingNowOrWhenItIsBack) {
  place("trell-1", 0, 0, 100, 100, true);
  EXPECT_TRUE(on_key_event(tap, KEY_CODE_LEFT, PointerPosition{10, 10}));
  set_panel_drawn(*core->panels, "trell-1", false); // its web process ended
  shell.run_pending();
  set_panel_drawn(*core->panels, "trell-1", true); // the page loaded anew has drawn
  shell.run_pending();
  EXPECT_TRUE(keys_sent(one).empty());
  EXPECT_TRUE(press(KEY_CODE_RIGHT, PointerPosition{10, 10}));
  EXPECT_EQ(keys_sent(one), (std::vector<std::string>{"right"}));
}

TEST_F(KeyEvents, AWindowGoneBetweenHitAndSendSwallowsTheKeyAndGetsNothing) {
  place("trell-1", 0, 0, 100, 100, true);
  EXPECT_TRUE(on_key_event(tap, KEY_CODE_RIGHT, PointerPosition{10, 10}));
  ASSERT_TRUE(one->close().ok());
  shell.run_pending();
  EXPECT_TRUE(keys_sent(one).empty());
  // A record whose window never existed swallows the key the same way.
  place("trell-9", 500, 500, 10, 10, true);
  EXPECT_TRUE(press(KEY_CODE_RIGHT, PointerPosition{505, 505}));
}

TEST_F(KeyEvents, AFailedSendIsIgnored) {
  place("trell-1", 0, 0, 100, 100, true);
  one->fail_emit("kaputt");
  EXPECT_TRUE(press(KEY_CODE_LEFT, PointerPosition{10, 10}));
}

// The listener thread over the in-memory source.
class KeyListener : public testing::Test, public test::CoreFixture {
protected:
  std::shared_ptr<FakeKeySource> keys = std::make_shared<FakeKeySource>();
  std::thread listener;

  void start() {
    listener = std::thread([this] { run_key_listener(app, core->panels, core->keys_ready, keys); });
  }
  void TearDown() override {
    keys->stop();
    if (listener.joinable())
      listener.join();
  }
  // The keysReady values of the states each page received.
  static std::vector<bool> states_sent(FakeWindow* window) {
    std::vector<bool> ready;
    for (const EmittedEvent& e : window->emitted())
      if (e.event == "trell://state")
        ready.push_back(e.payload.at("keysReady").get<bool>());
    return ready;
  }
};

TEST_F(KeyListener, ASourceThatCannotOpenLeavesTheKeysOffAndSaysSo) {
  FakeWindow* w = open_panel("trell-1", "s1");
  keys->fail_open("cannot open display");
  testing::internal::CaptureStderr();
  start();
  listener.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), NO_LISTENER);
  EXPECT_FALSE(core->keys_ready->load());
  shell.run_pending();
  EXPECT_TRUE(states_sent(w).empty());
}

TEST_F(KeyListener, OnceRunningEveryPanelWithASessionLearnsItOnceAndTheLineIsWrittenOnce) {
  FakeWindow* a = open_panel("trell-1", "s1");
  FakeWindow* b = open_panel("trell-2", "s2");
  FakeWindow* bare = window("trell-3"); // no session: not told
  testing::internal::CaptureStderr();
  start();
  ASSERT_TRUE(keys->wait_running());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), KEYS_ON);
  EXPECT_TRUE(core->keys_ready->load());
  shell.run_pending();
  EXPECT_EQ(states_sent(a), std::vector<bool>{true});
  EXPECT_EQ(states_sent(b), std::vector<bool>{true});
  EXPECT_TRUE(bare->emitted().empty());
  EXPECT_EQ(keys->opens(), 1);
}

TEST_F(KeyListener, TheKeysAreTakenOnlyOverAShownPanelAndFollowItsChanges) {
  FakeWindow* w = open_panel("trell-1", "s1");
  set_panel_geometry(*core->panels, "trell-1", 100, 100, 200, 200);
  set_panel_visible(*core->panels, "trell-1", true);
  set_panel_drawn(*core->panels, "trell-1", true);
  start();
  ASSERT_TRUE(keys->wait_running());

  keys->move_pointer(PointerPosition{50, 50});
  EXPECT_FALSE(keys->taking());
  EXPECT_FALSE(keys->press(KEY_CODE_LEFT));
  keys->move_pointer(PointerPosition{150, 150});
  EXPECT_TRUE(keys->taking());
  EXPECT_TRUE(keys->press(KEY_CODE_LEFT));
  EXPECT_FALSE(keys->press(0)) << "a letter stays with the focused window";
  shell.run_pending();
  EXPECT_EQ(keys_sent(w), std::vector<std::string>{"left"});

  // The pointer stays put while the panel fades, comes back, moves away and closes.
  set_panel_visible(*core->panels, "trell-1", false);
  EXPECT_FALSE(keys->taking());
  EXPECT_FALSE(keys->press(KEY_CODE_LEFT));
  set_panel_visible(*core->panels, "trell-1", true);
  EXPECT_TRUE(keys->taking());
  set_panel_geometry(*core->panels, "trell-1", 400, 100, 200, 200);
  EXPECT_FALSE(keys->taking());
  set_panel_geometry(*core->panels, "trell-1", 100, 100, 200, 200);
  EXPECT_TRUE(keys->taking());
  // Its page is lost and loads anew: held invisible, the panel lets the keys go until it drew.
  set_panel_drawn(*core->panels, "trell-1", false);
  EXPECT_FALSE(keys->taking());
  EXPECT_FALSE(keys->press(KEY_CODE_LEFT));
  set_panel_drawn(*core->panels, "trell-1", true);
  EXPECT_TRUE(keys->taking());
  remove_panel_record(*core->panels, "trell-1");
  EXPECT_FALSE(keys->taking());
  EXPECT_FALSE(keys->press(KEY_CODE_LEFT));

  shell.run_pending();
  EXPECT_EQ(keys_sent(w), std::vector<std::string>{"left"});
}

} // namespace
} // namespace lt
