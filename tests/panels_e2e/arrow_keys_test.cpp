// Arrow keys over a panel, the whole program on a desktop: a focused xterm logs every byte it is
// given (through `cat -v`), a 2048 panel stands beside it, and xdotool types as a user would.
// Over a shown panel the arrows move the game and never reach the xterm; beside the panel, over a
// faded one, over one still held invisible for its page and after it closed they reach the xterm;
// a letter always does.
#include <gtest/gtest.h>

#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_panel.hpp"

namespace lt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Whether some client holds the host's last arrow-key grab (Up with Shift, Control, Alt, Super,
// Caps Lock and Num Lock, which no window manager binds): this connection tries the same grab, and
// a refusal means it is held. The host grabs all its combinations in one go, so the last one
// holding means they all do.
class GrabProbe {
public:
  GrabProbe() {
    conn_ = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(conn_))
      read_keyboard();
  }

  // Finds Up and Num Lock on the keyboard as it is now (after a layout change, say).
  void read_keyboard() {
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    up_ = keycode_of(setup, 0xff52);                          // XK_Up
    const xcb_keycode_t num_lock = keycode_of(setup, 0xff7f); // XK_Num_Lock
    auto* mods = xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr);
    std::uint16_t num_lock_mask = 0;
    if (mods) {
      xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
      for (int m = 0; m < 8; ++m)
        for (int k = 0; k < mods->keycodes_per_modifier; ++k)
          if (num_lock && codes[m * mods->keycodes_per_modifier + k] == num_lock)
            num_lock_mask = static_cast<std::uint16_t>(1u << m);
      std::free(mods);
    }
    mask_ = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 |
            XCB_MOD_MASK_LOCK | num_lock_mask;
  }
  ~GrabProbe() { xcb_disconnect(conn_); }
  bool ok() const { return up_ != 0 && !xcb_connection_has_error(conn_); }
  xcb_keycode_t up() const { return up_; }

  // Whether the grab of Up (or of key code `key`) is held. The grab and its release go out in one
  // write, so the server handles them back to back: a probe that gets the grab never keeps it
  // from the host.
  bool held(xcb_keycode_t key = 0) {
    if (!key)
      key = up_;
    auto grab =
        xcb_grab_key_checked(conn_, 0, root_, mask_, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    auto release = xcb_ungrab_key_checked(conn_, key, root_, mask_);
    xcb_generic_error_t* refused = xcb_request_check(conn_, grab);
    std::free(xcb_request_check(conn_, release));
    std::free(refused);
    return refused != nullptr;
  }

private:
  xcb_keycode_t keycode_of(const xcb_setup_t* setup, xcb_keysym_t sym) {
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, count), nullptr);
    if (!map)
      return 0;
    xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i)
      if (syms[i] == sym)
        found = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
    std::free(map);
    return found;
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_keycode_t up_ = 0;
  std::uint16_t mask_ = 0;
};

// No game current and none stored yet; no compositor.
class DesktopArrowKeys : public GamePanelTest {
protected:
  DesktopArrowKeys() : GamePanelTest("2048", {seeded_state(), false}) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(seed());
    // The terminal: canonical mode off, so every key arrives at once; cat -v writes what it got.
    log_ = folder() / "typed";
    terminal_ =
        open_xterm("keys-terminal-" + std::to_string(getpid()), "60x20+0+0",
                   {"sh", "-c", "stty -icanon -echo; exec cat -v > '" + log_.string() + "'"});
    ASSERT_FALSE(terminal_.empty());
    ASSERT_TRUE(eventually([&] { return fs::exists(log_); }));
    ASSERT_NO_FATAL_FAILURE(restart_host());
    ASSERT_TRUE(probe_.ok());
  }

  std::string typed() const { return read_text_file(log_); }

  // Types `keys` into the focused window, then the letter "a" as an end mark: the keys come to
  // the xterm in order, so once the "a" is there, so is whatever reached it before. Answers what
  // the xterm received, without the mark.
  std::string type_and_mark(const std::string& keys) { return play_and_mark({"key", keys}); }

  // The same for a sequence of xdotool commands ("keydown", "Left", "type", "xy", ...).
  std::string play_and_mark(std::vector<std::string> commands) {
    run_tool({"xdotool", "windowactivate", "--sync", terminal_});
    const std::size_t before = typed().size();
    commands.insert(commands.begin(), "xdotool");
    commands.insert(commands.end(), {"key", "a"});
    run_tool(commands);
    std::string got;
    eventually([&] {
      got = typed().substr(std::min(before, typed().size()));
      return !got.empty() && got.back() == 'a';
    });
    if (got.empty() || got.back() != 'a')
      return "(no end mark; got: " + got + ")";
    got.pop_back();
    return got;
  }

  void point_at(int x, int y) {
    run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  }

  // A turn ends on a shown panel with a stored 2048 game; answers the panel's geometry.
  std::optional<Geometry> panel_after_the_turn() {
    if (hook("/turn/start").status != 204 || hook("/turn/stop").status != 204)
      return std::nullopt;
    std::optional<Geometry> g;
    eventually([&] {
      g = geometry(panel_);
      return g && g->viewable && !faded_out();
    });
    return g;
  }

  // Presses `keys` over the panel: answers what the xterm received; `moved` tells whether the
  // stored game changed.
  std::string press_over_panel(const std::string& keys, bool& moved) {
    return play_over_panel({"key", keys}, moved);
  }
  std::string play_over_panel(const std::vector<std::string>& commands, bool& moved) {
    const json before = stored();
    std::string got = play_and_mark(commands);
    moved = eventually([&] { return stored()["nextId"] != before["nextId"]; }, 5s);
    return got;
  }

  // The keys are on, a session is armed and its panel shown, the pointer rests in its middle and
  // the host holds the arrows.
  void point_at_shown_panel() {
    ASSERT_TRUE(host().wait_for_stderr(
        "lumatrellis: Pfeiltasten sind an, solange der Zeiger über dem Fenster steht.\n"))
        << host().stderr_text();
    ASSERT_EQ(hook("/arm").status, 200);
    ASSERT_TRUE(eventually([&] { return stored().is_object(); }, 30s)) << host().stderr_text();
    ASSERT_TRUE(
        eventually([&] { return !(panel_ = window_with_role("lumatrellis", "trell-1")).empty(); }));
    std::optional<Geometry> g;
    ASSERT_TRUE(eventually([&] { return (g = geometry(panel_)) && g->viewable; }));
    point_at(g->x + g->width / 2, g->y + g->height / 2);
    ASSERT_TRUE(eventually([&] { return probe_.held(); }, 5s)) << "the grab never held";
  }

  // Presses the arrow that moves the stored game over the panel: whether it moved the game and
  // nothing reached the xterm.
  void expect_an_arrow_plays(const std::string& when) {
    const std::string arrow = moving_2048_arrow(stored());
    ASSERT_FALSE(arrow.empty()) << stored().dump();
    bool moved = false;
    EXPECT_EQ(press_over_panel(arrow, moved), "") << when;
    EXPECT_TRUE(moved) << arrow << " did not reach the game " << when;
  }

  // The arrows pressed over where the panel is, while the panel is not on screen: each reaches
  // the xterm, and none is taken.
  void expect_arrows_reach_the_terminal(const std::string& when) {
    EXPECT_TRUE(eventually([&] { return !probe_.held(); }, 5s)) << "the arrows are taken " << when;
    EXPECT_EQ(play_and_mark({"key", "Left", "Left", "Left", "Left"}), "^[[D^[[D^[[D^[[D") << when;
  }

  // Once the page has drawn again, the panel takes the arrows, and none of those pressed before
  // has moved the game (`before`, the stored game then).
  void expect_the_game_unmoved_once_drawn(const json& before) {
    ASSERT_TRUE(eventually([&] { return probe_.held(); }, 30s))
        << "the panel took no arrows after its page drew: " << host().stderr_text();
    // Keys held for the page would reach it once it said it is ready, before it drew.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(stored()["nextId"], before["nextId"])
        << "an arrow pressed while the panel was not on screen moved the game: " << stored().dump();
    expect_an_arrow_plays("once the page has drawn");
  }

  fs::path log_;
  std::string terminal_, panel_;
  GrabProbe probe_;
};

// Stops every web process the host starts, as soon as it is there, until told to let them go on.
class WebProcessStopper {
public:
  explicit WebProcessStopper(pid_t host)
      : thread_([this, host] {
          while (!done_) {
            for (pid_t p : web_processes_of(host))
              if (std::find(stopped_.begin(), stopped_.end(), p) == stopped_.end()) {
                ::kill(p, SIGSTOP);
                stopped_.push_back(p);
                ++count_;
              }
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~WebProcessStopper() { go_on(); }
  int stopped() const { return count_; }
  // Lets every stopped process go on; stops no more.
  void go_on() {
    done_ = true;
    if (thread_.joinable())
      thread_.join();
    for (pid_t p : stopped_)
      ::kill(p, SIGCONT);
  }

private:
  std::atomic<bool> done_{false};
  std::atomic<int> count_{0};
  std::vector<pid_t> stopped_;
  std::thread thread_;
};

// A panel is held invisible until its page has drawn: here its web process is stopped before it
// can. The panel's window is mapped at its place, but the arrows pressed there are the xterm's,
// before the bound lets the panel show and after; none of them reaches the game once it draws.
TEST_F(DesktopArrowKeys, APanelHeldForItsPageLeavesTheArrowsToTheTerminalAndKeepsNoneForTheGame) {
  ASSERT_NO_FATAL_FAILURE(point_at_shown_panel()); // a game is stored, the pointer on the panel
  const json before = stored();
  ASSERT_TRUE(before.is_object());

  ASSERT_NO_FATAL_FAILURE(restart_host());
  ASSERT_TRUE(host().wait_for_stderr(
      "lumatrellis: Pfeiltasten sind an, solange der Zeiger über dem Fenster steht.\n"))
      << host().stderr_text();
  WebProcessStopper stopper(host().pid());
  ASSERT_EQ(hook("/arm").status, 200);
  std::optional<Geometry> g;
  ASSERT_TRUE(eventually([&] {
    panel_ = window_with_role("lumatrellis", "trell-1");
    return !panel_.empty() && (g = geometry(panel_)) && g->viewable;
  })) << host().stderr_text();
  ASSERT_GT(stopper.stopped(), 0) << "no web process was stopped";
  point_at(g->x + g->width / 2, g->y + g->height / 2);
  expect_arrows_reach_the_terminal("while the panel is held for its page");
  // The bound (2 s from the map) lets the panel show without its page: still no game on screen.
  std::this_thread::sleep_for(2500ms);
  expect_arrows_reach_the_terminal("once the bound let the panel show without its page");

  stopper.go_on();
  expect_the_game_unmoved_once_drawn(before);
}

// A page whose web process ended is loaded again; one that ends again soon after waits longer
// each time (1 s, 2 s, 4 s, ...). Its panel waits hidden meanwhile: the arrows pressed there are
// the xterm's, and none of them reaches the game once it is back.
TEST_F(DesktopArrowKeys, ACrashedPageWaitingForItsReloadLeavesTheArrowsToTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(point_at_shown_panel());
  const json before = stored();
  ASSERT_TRUE(before.is_object());

  // The first crash is loaded again at once; each new process is ended soon after it started
  // (not at once: WebKit ends the host when a process it starts dies before it has told its
  // id), until the reload waits 4 s.
  std::vector<pid_t> ended;
  for (int crash = 0; crash < 4; ++crash) {
    std::vector<pid_t> now;
    ASSERT_TRUE(eventually(
        [&] {
          now = web_processes_of(host().pid());
          std::erase_if(now, [&](pid_t p) {
            return std::find(ended.begin(), ended.end(), p) != ended.end();
          });
          return !now.empty();
        },
        20s))
        << "no web process after crash " << crash << ": " << host().stderr_text();
    if (crash > 0)
      std::this_thread::sleep_for(1500ms);
    for (pid_t p : now) {
      ::kill(p, SIGKILL);
      ended.push_back(p);
    }
  }
  expect_arrows_reach_the_terminal("while the crashed page waits for its reload");
  expect_the_game_unmoved_once_drawn(before);
  EXPECT_TRUE(host().running());
}

TEST_F(DesktopArrowKeys, SuperArrowsPlayAndKeysTypedWhileAnArrowIsHeldReachTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(point_at_shown_panel());

  // Super with an arrow is taken like the other modifiers (openbox binds no Super arrows).
  std::string arrow = moving_2048_arrow(stored());
  ASSERT_FALSE(arrow.empty()) << stored().dump();
  bool moved = false;
  EXPECT_EQ(press_over_panel("super+" + arrow, moved), "");
  EXPECT_TRUE(moved) << "super+" << arrow << " did not reach the game";

  // Letters typed while an arrow is held down over the panel reach the xterm, in order; the arrow
  // itself still plays.
  arrow = moving_2048_arrow(stored());
  ASSERT_FALSE(arrow.empty()) << stored().dump();
  EXPECT_EQ(play_over_panel({"keydown", arrow, "key", "x", "y", "z", "keyup", arrow}, moved), "xyz");
  EXPECT_TRUE(moved) << "the held " << arrow << " did not reach the game";
  // Typed with a held Shift, too.
  arrow = moving_2048_arrow(stored());
  EXPECT_EQ(play_over_panel({"keydown", arrow, "key", "shift+q", "w", "keyup", arrow}, moved),
            "Qw");
  EXPECT_TRUE(moved) << "the held " << arrow << " did not reach the game";
  EXPECT_TRUE(probe_.held()) << "the panel stopped taking the arrows";
}

// The layout the display starts with, as setxkbmap's arguments.
std::vector<std::string> current_layout() {
  std::istringstream query(run_tool({"setxkbmap", "-query"}));
  std::vector<std::string> args = {"setxkbmap"};
  std::string key, value;
  while (query >> key >> value)
    if (key == "rules:" || key == "model:" || key == "layout:")
      args.insert(args.end(), {"-" + key.substr(0, key.size() - 1), value});
  return args;
}

// The server announces a new keyboard mapping whenever typing moves to another keyboard (a second
// one, or xdotool typing through XTEST after the real keyboard), mostly with the arrows where they
// were. Here an unrelated key is remapped again and again while a second connection keeps trying
// the host's grab: it must never get it, and an arrow still plays afterwards.
TEST_F(DesktopArrowKeys, ANewMappingThatLeavesTheArrowsWhereTheyWereNeverLetsThemGo) {
  ASSERT_NO_FATAL_FAILURE(point_at_shown_panel());
  const std::string unused = std::to_string(probe_.up() == 200 ? 201 : 200);
  std::atomic<bool> done{false};
  std::atomic<int> free_moments{0};
  std::thread watcher([&] {
    GrabProbe watch;
    while (!done)
      if (!watch.held())
        ++free_moments;
  });
  for (int i = 0; i < 40; ++i)
    run_tool({"xmodmap", "-e", "keycode " + unused + " = " + (i % 2 ? "F20" : "F21")});
  done = true;
  watcher.join();
  EXPECT_EQ(free_moments.load(), 0) << "the arrows were let go during a new mapping";
  EXPECT_TRUE(probe_.held()) << "the arrows are no longer taken";
  expect_an_arrow_plays("after the new mappings");
}

TEST_F(DesktopArrowKeys, AfterASwitchToAnotherLayoutAndBackTheArrowsStillPlay) {
  ASSERT_NO_FATAL_FAILURE(point_at_shown_panel());
  const std::vector<std::string> first = current_layout();
  ASSERT_EQ(first.size(), 7u) << run_tool({"setxkbmap", "-query"});
  // A German layout under the rules of an older keyboard driver, which numbers the keys
  // differently: the arrows move to other key codes.
  const std::vector<std::string> other = {"setxkbmap", "-rules", "base", "-model", "pc105",
                                          "-layout", "de"};

  const xcb_keycode_t first_up = probe_.up();
  for (const auto& [layout, name] : {std::pair{other, "the other layout"},
                                     std::pair{first, "the first layout again"}}) {
    const xcb_keycode_t old_up = probe_.up();
    run_tool(layout);
    probe_.read_keyboard();
    if (layout == other)
      ASSERT_NE(probe_.up(), first_up) << "the layout change kept the arrows where they were";
    else
      ASSERT_EQ(probe_.up(), first_up);
    EXPECT_TRUE(eventually([&] { return probe_.held(); }, 5s))
        << "the arrows are not taken on their new key codes with " << name;
    EXPECT_TRUE(eventually([&] { return !probe_.held(old_up); }, 5s))
        << "the old key code of Up is still taken with " << name;
    expect_an_arrow_plays("with " + std::string(name));
    EXPECT_EQ(type_and_mark("b"), "b") << name;
  }
}

TEST_F(DesktopArrowKeys, OverAShownPanelTheArrowsPlayElsewhereTheyReachTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(point_at_shown_panel());

  // The status bar's game line reads "0 Punkte" with the keys on; " · nur wischen" would run on
  // into the middle of the bar, which stays empty. (" · letzter Wisch" after the turn runs there
  // too: that shows the strip is where the line goes.)
  std::optional<Geometry> g = geometry(panel_);
  ASSERT_TRUE(g);
  auto line_middle = [](const Geometry& panel) {
    return Geometry{panel.x + 110, panel.y + panel.height - 40, 70, 16, true};
  };
  std::string png;
  EXPECT_TRUE(eventually(
      [&] {
        png = screenshot("keys-manual-" + std::to_string(getpid()));
        return colours_in(png, *g) > 20 && colours_in(png, line_middle(*g)) == 1;
      },
      15s))
      << png;

  g = panel_after_the_turn();
  ASSERT_TRUE(g);
  EXPECT_TRUE(eventually(
      [&] {
        png = screenshot("keys-last-action-" + std::to_string(getpid()));
        return colours_in(png, line_middle(*g)) > 2;
      },
      15s))
      << png;
  const int cx = g->x + g->width / 2, cy = g->y + g->height / 2;
  const int bx = g->x > 40 ? g->x - 20 : g->x + g->width + 20, by = g->y + 20;

  // Beside the panel the keys stay with the xterm (the cursor keys arrive as ESC [ D and so on).
  point_at(bx, by);
  EXPECT_TRUE(eventually([&] { return !probe_.held(); }, 5s));
  EXPECT_EQ(type_and_mark("Left"), "^[[D");
  EXPECT_EQ(type_and_mark("shift+Up"), "^[[1;2A");

  // Over the shown panel: the arrow moves the game and the xterm gets nothing but the letter.
  point_at(cx, cy);
  ASSERT_TRUE(eventually([&] { return probe_.held(); }, 5s)) << "the grab never held";
  const std::string arrow = moving_2048_arrow(stored());
  ASSERT_FALSE(arrow.empty()) << stored().dump();
  bool moved = false;
  EXPECT_EQ(press_over_panel(arrow, moved), "");
  EXPECT_TRUE(moved) << "the arrow did not reach the game: " << stored().dump();

  // That counted move closed the trailing gate and faded the panel: the pointer has not moved,
  // but the keys go to the xterm again.
  EXPECT_TRUE(eventually([&] { return !probe_.held(); }, 5s)) << "the grab outlived the fade";
  EXPECT_EQ(type_and_mark("Right"), "^[[C");

  // The next turn shows the panel again; with Shift held the arrow still plays.
  g = panel_after_the_turn();
  ASSERT_TRUE(g);
  ASSERT_TRUE(eventually([&] { return probe_.held(); }, 5s)) << "the shown panel took no keys";
  const std::string shifted = "shift+" + moving_2048_arrow(stored());
  EXPECT_EQ(press_over_panel(shifted, moved), "");
  EXPECT_TRUE(moved) << shifted << " did not reach the game";

  // The window manager keeps its own arrow bindings, over the panel too (openbox: Ctrl+Alt+Right
  // goes to the next desktop).
  g = panel_after_the_turn();
  ASSERT_TRUE(g);
  ASSERT_TRUE(eventually([&] { return probe_.held(); }, 5s));
  run_tool({"xdotool", "key", "ctrl+alt+Right"});
  EXPECT_TRUE(eventually(
      [&] {
        return run_tool({"xprop", "-root", "_NET_CURRENT_DESKTOP"}).find("= 1") !=
               std::string::npos;
      },
      5s));
  run_tool({"xdotool", "key", "ctrl+alt+Left"});
  EXPECT_TRUE(eventually(
      [&] {
        return run_tool({"xprop", "-root", "_NET_CURRENT_DESKTOP"}).find("= 0") !=
               std::string::npos;
      },
      5s));

  // The session ends and its panel closes under the pointer: the keys are the xterm's again.
  ASSERT_EQ(hook("/session/end").status, 204);
  EXPECT_TRUE(eventually([&] { return !probe_.held(); }, 5s)) << "the grab outlived the panel";
  EXPECT_EQ(type_and_mark("Down"), "^[[B");
  EXPECT_EQ(host().stderr_text().find("Tastenlauscher"), std::string::npos) << host().stderr_text();
}

} // namespace
} // namespace lt::test
