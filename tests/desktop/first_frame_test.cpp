// A panel shows nothing of itself until its page has drawn, on the real GTK shell without a
// compositing manager, where a held panel is mapped (so that its page draws) but shaped away:
// at its first show, after its web process died, and not at all when it was faded out before
// its page drew. A page that never says it drew is shown after the bound all the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gtk/gtk_native_panel.hpp"
#include "shell_harness.hpp"

// Last: Xlib defines macros (Status, None) that clash with the names above.
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace lt {
namespace {

using test::probe_page;
using test::probe_window;
using test::ShellHarness;

// Whether nothing of the window is on screen: unmapped, or mapped with an empty bounding shape.
bool nothing_shown(GtkWidget* widget) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk || !gtk_widget_get_mapped(widget))
    return true;
  int count = 0, ordering = 0;
  XRectangle* rectangles = XShapeGetRectangles(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk),
                                               ShapeBounding, &count, &ordering);
  if (rectangles)
    XFree(rectangles);
  return count == 0;
}

struct Panel {
  GtkWidget* widget = nullptr;
  std::unique_ptr<NativePanel> native;
};

// A hidden panel window with the harness's page, shown the way the host shows a session panel.
void show_panel(Shell& shell, Panel& out, bool fade_out_at_once = false) {
  auto settings = probe_window("trell-1");
  settings.visible = false;
  auto window = shell.create_window(settings);
  ASSERT_TRUE(window);
  out.widget = static_cast<GtkWidget*>((*window)->native_handle());
  auto made = shell.make_native_panel(**window);
  ASSERT_TRUE(made);
  out.native = std::move(*made);
  out.native->convert();
  out.native->animate_alpha(1.0, 0.14);
  out.native->order_front_regardless();
  if (fade_out_at_once)
    out.native->animate_alpha(0.0, 0.14);
}

TEST(FirstFrame, APanelShowsOnlyOnceItsPageHasDrawn) {
  ShellHarness h(probe_page());
  ASSERT_TRUE(h.ok()) << h.error();
  Panel panel;
  bool mapped = false, shown_before_ready = false, shown = false;
  h.run([&](Shell& s) {
    ASSERT_NO_FATAL_FAILURE(show_panel(s, panel));
    h.finish_when(
        [&] {
          mapped = mapped || gtk_widget_get_mapped(panel.widget);
          if (nothing_shown(panel.widget))
            return false;
          shown = true;
          shown_before_ready = h.reports_of("trell-1", "ready").empty();
          return true;
        },
        5);
  });
  EXPECT_TRUE(mapped);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(shown_before_ready) << "the panel showed before its page had even loaded";
}

TEST(FirstFrame, APanelWhosePageNeverSaysItDrewIsShownAfterTheBound) {
  ShellHarness h(probe_page(false));
  ASSERT_TRUE(h.ok()) << h.error();
  Panel panel;
  bool held_while_mapped = false;
  h.run([&](Shell& s) {
    ASSERT_NO_FATAL_FAILURE(show_panel(s, panel));
    h.finish_when(
        [&] {
          if (!gtk_widget_get_mapped(panel.widget))
            return false;
          if (nothing_shown(panel.widget)) {
            held_while_mapped = true;
            return false;
          }
          return panel.native->alpha() == 1.0; // faded in
        },
        5);
  });
  EXPECT_TRUE(held_while_mapped);
  EXPECT_FALSE(nothing_shown(panel.widget));
}

TEST(FirstFrame, APanelFadedOutBeforeItsPageDrewNeverShows) {
  ShellHarness h(probe_page());
  ASSERT_TRUE(h.ok()) << h.error();
  Panel panel;
  bool ever_shown = false;
  int ticks_after_ready = 0;
  h.run([&](Shell& s) {
    ASSERT_NO_FATAL_FAILURE(show_panel(s, panel, true));
    h.finish_when(
        [&] {
          ever_shown = ever_shown || !nothing_shown(panel.widget);
          // Well past the page's first frame and the bound.
          if (!h.reports_of("trell-1", "ready").empty())
            ++ticks_after_ready;
          return ticks_after_ready > 100;
        },
        25);
  });
  EXPECT_GT(ticks_after_ready, 100);
  EXPECT_TRUE(gtk_widget_get_mapped(panel.widget));
  EXPECT_FALSE(ever_shown);
}

TEST(FirstFrame, AfterItsWebProcessDiedAPanelShowsAgainOnlyOnceTheReloadedPageDrew) {
  ShellHarness h(probe_page());
  ASSERT_TRUE(h.ok()) << h.error();
  Panel panel;
  int stage = 0;
  bool shown_before_reload_ready = false;
  h.run([&](Shell& s) {
    ASSERT_NO_FATAL_FAILURE(show_panel(s, panel));
    h.finish_when(
        [&] {
          switch (stage) {
          case 0: // shown with its first page
            if (nothing_shown(panel.widget))
              return false;
            webkit_web_view_terminate_web_process(
                WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(panel.widget))));
            stage = 1;
            return false;
          case 1: // the crash hides it
            if (!nothing_shown(panel.widget))
              return false;
            stage = 2;
            return false;
          default: // shown again, with the new page
            if (nothing_shown(panel.widget))
              return false;
            shown_before_reload_ready = h.reports_of("trell-1", "ready").size() < 2;
            stage = 3;
            return true;
          }
        },
        5);
  });
  EXPECT_EQ(stage, 3);
  EXPECT_FALSE(shown_before_reload_ready) << "shown again before the reloaded page had loaded";
}

} // namespace
} // namespace lt
