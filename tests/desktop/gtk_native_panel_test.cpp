// The GTK native panel on a real window manager: what the panel settings become on X11.
#include "../e2e/desktop_fixture.hpp"
#include "panels/panel_window.hpp"
#include "platform/gtk/gtk_native_panel.hpp"
#include "shell_harness.hpp"
#include <gtest/gtest.h>

// Last: Xlib defines macros (Status, None) that clash with the names above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace lt {
namespace {

using test::probe_window;
using test::run_tool;
using test::ShellHarness;

std::string xprop(GtkWidget* w, const char* name) {
  GdkWindow* gdk = gtk_widget_get_window(w);
  if (!gdk)
    return "";
  return run_tool({"xprop", "-id", std::to_string(gdk_x11_window_get_xid(gdk)), name});
}

// A converted panel on a new window of the shell, and that window's GTK widget.
struct ProbePanel {
  GtkWidget* widget = nullptr;
  std::unique_ptr<NativePanel> panel;
};

void make_probe_panel(Shell& s, const WindowSettings& settings, ProbePanel& out) {
  auto w = s.create_window(settings);
  ASSERT_TRUE(w);
  out.widget = static_cast<GtkWidget*>((*w)->native_handle());
  auto made = s.make_native_panel(**w);
  ASSERT_TRUE(made);
  out.panel = std::move(*made);
  out.panel->convert();
}

TEST(GtkNativePanel, ReducedMotionFollowsTheDesktopsAnimationSetting) {
  ShellHarness h;
  ASSERT_TRUE(h.ok()) << h.error();
  h.run([&](Shell& s) {
    auto w = s.create_window(probe_window("trell-1"));
    ASSERT_TRUE(w);
    auto panel = s.make_native_panel(**w);
    ASSERT_TRUE(panel);
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_FALSE((*panel)->reduce_motion());
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE((*panel)->reduce_motion());
    h.finish();
  });
}

TEST(GtkNativePanel, CollectionBehaviourMovesToTheCurrentDesktopOrStaysOnItsOwn) {
  ShellHarness h;
  ASSERT_TRUE(h.ok()) << h.error();
  run_tool({"xdotool", "set_num_desktops", "2"});
  ProbePanel probe;
  std::unique_ptr<NativePanel>& panel = probe.panel;
  GtkWidget*& widget = probe.widget;
  int stage = 0;
  h.run([&](Shell& s) {
    auto settings = probe_window("trell-1");
    settings.visible = false;
    ASSERT_NO_FATAL_FAILURE(make_probe_panel(s, settings, probe));
    panel->set_collection_behavior(PANEL_COLLECTION_BEHAVIOR);
    panel->order_front_regardless();
    h.finish_when([&] {
      const std::string desktop = xprop(widget, "_NET_WM_DESKTOP");
      switch (stage) {
      case 0: // shown on desktop 0; the user goes to desktop 1
        if (desktop.find("= 0") == std::string::npos)
          return false;
        run_tool({"xdotool", "set_desktop", "1"});
        stage = 1;
        return false;
      case 1: // 0x100: the panel stays where it was
        if (run_tool({"xdotool", "get_desktop"}).rfind("1", 0) != 0)
          return false;
        EXPECT_NE(desktop.find("= 0"), std::string::npos) << desktop;
        panel->set_collection_behavior(0x102);
        stage = 2;
        return false;
      default: // 0x102: it follows to the current desktop
        return desktop.find("= 1") != std::string::npos;
      }
    });
  });
  EXPECT_EQ(stage, 2);
  EXPECT_NE(xprop(widget, "_NET_WM_DESKTOP").find("= 1"), std::string::npos);
}

// Whether the window has a bounding shape of its own (a panel hidden without a compositor).
bool shaped(GtkWidget* w) {
  GdkWindow* gdk = gtk_widget_get_window(w);
  if (!gdk)
    return false;
  const std::string info =
      run_tool({"xwininfo", "-shape", "-id", std::to_string(gdk_x11_window_get_xid(gdk))});
  return !info.empty() && info.find("No window shape defined") == std::string::npos;
}

TEST(GtkNativePanel, AFadedOutPanelIsShapedAwayOnlyWhileNoCompositorRuns) {
  ShellHarness h; // no compositing manager yet
  ASSERT_TRUE(h.ok()) << h.error();
  ProbePanel probe;
  std::unique_ptr<NativePanel>& panel = probe.panel;
  GtkWidget*& widget = probe.widget;
  pid_t compositor = -1;
  int stage = 0;
  h.run([&](Shell& s) {
    ASSERT_NO_FATAL_FAILURE(make_probe_panel(s, probe_window("trell-1"), probe));
    panel->order_front_regardless();
    h.finish_when([&] {
      switch (stage) {
      case 0: // shown once its page has drawn: drawn as it is
        if (!gtk_widget_get_mapped(widget) || shaped(widget))
          return false;
        panel->set_alpha(0.0);
        stage = 1;
        return false;
      case 1: // faded out without a compositor: nothing of it is drawn
        if (!shaped(widget))
          return false;
        compositor = test::spawn({"xcompmgr", "-n"});
        stage = 2;
        return false;
      case 2: // a compositor started: the alpha hides it, the window keeps its shape
        if (shaped(widget))
          return false;
        test::stop(compositor);
        compositor = -1;
        stage = 3;
        return false;
      case 3: // the compositor stopped again
        if (!shaped(widget))
          return false;
        panel->set_alpha(1.0);
        stage = 4;
        return false;
      default: // faded in
        return !shaped(widget);
      }
    });
  });
  test::stop(compositor);
  EXPECT_EQ(stage, 4);
  EXPECT_FALSE(shaped(widget));
}

// A panel built at alpha 0 is mapped already faded out: its shape must reach the server with the
// window, and stay there when it is faded out again before it was ever shown.
TEST(GtkNativePanel, APanelMappedAtAlphaZeroIsShapedAwayFromTheStart) {
  ShellHarness h; // no compositing manager
  ASSERT_TRUE(h.ok()) << h.error();
  ProbePanel probe;
  std::unique_ptr<NativePanel>& panel = probe.panel;
  GtkWidget*& widget = probe.widget;
  int stage = 0;
  h.run([&](Shell& s) {
    ASSERT_NO_FATAL_FAILURE(make_probe_panel(s, probe_window("trell-1"), probe));
    panel->set_alpha(0.0);
    panel->order_front_regardless();
    h.finish_when([&] {
      switch (stage) {
      case 0: // mapped faded out: nothing of it is drawn
        if (!gtk_widget_get_mapped(widget) || !shaped(widget))
          return false;
        panel->set_alpha(0.0);
        stage = 1;
        return false;
      case 1: // faded out once more: still nothing
        if (!shaped(widget))
          return false;
        panel->set_alpha(1.0);
        stage = 2;
        return false;
      case 2: // shown
        if (shaped(widget))
          return false;
        panel->set_alpha(0.0);
        stage = 3;
        return false;
      default: // and hidden again
        return shaped(widget);
      }
    });
  });
  EXPECT_EQ(stage, 3);
  EXPECT_TRUE(shaped(widget));
}

} // namespace
} // namespace lt
