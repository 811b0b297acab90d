// A panel's web view is a game, not a browser: a right-click opens no menu and reloads nothing,
// and a link or a file dropped onto the panel leaves the page where it is. The GTK shell runs in
// the test process on a private display with openbox; xdotool clicks and drags as a user would.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "shell_harness.hpp"
#include "x11_tools.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;

// A page that says when it loaded (with its address), when it saw a right-click or a drag enter
// it, and when it received "trell://game".
PageSource watching_page() {
  PageSource page;
  page.asset = [](const std::string& path) -> std::optional<PageAsset> {
    if (path == "/index.html")
      return PageAsset{R"(<!doctype html><html style="height:100%"><head><meta charset="utf-8">
<script type="module" src="/assets/watch.js"></script></head>
<body style="margin:0;height:100%;background:#0a0a0a;color:#eee">panel</body></html>)",
                       "text/html; charset=utf-8", "default-src 'self'"};
    if (path == "/assets/watch.js")
      return PageAsset{R"JS(
const b = window.__lumatrellis;
const report = (kind, data) => b.invoke('report', { kind, data: data === undefined ? null : data });
addEventListener('contextmenu', () => report('contextmenu'));
addEventListener('dragenter', () => report('dragenter'));
(async () => {
  b.handlers.set('trell://game', new Map([[1, (e) => report('event', e)]]));
  await b.invoke('plugin:event|listen', { event: 'trell://game', handler: 1 });
  await report('loaded', location.href);
  await b.invoke('plugin:event|ready', {});
})();
)JS",
                       "text/javascript; charset=utf-8", std::nullopt};
    return std::nullopt;
  };
  page.allows = [](const std::string&, const std::string&, bool local) { return local; };
  return page;
}

// How many override-redirect windows are on screen (menus, tooltips, drag icons).
int shown_popups() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  int count = 0;
  if (!xcb_connection_has_error(c)) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
      xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (auto* a = xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, children[i]), nullptr)) {
          count += a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
          std::free(a);
        }
      std::free(tree);
    }
  }
  xcb_disconnect(c);
  return count;
}

// What the page and its view did, shared between the shell's thread and the test's own.
struct Seen {
  std::atomic<int> loaded{0}, contextmenu{0}, dragenter{0}, events{0};
  std::atomic<int> loads_started{0}; // by the view, after the first page was there
  std::atomic<int> drags_ended{0};
  std::atomic<bool> set_up{false}, source_shown{false};
  std::mutex lock;
  std::string address;      // the view's address
  std::string dropped;      // what the drag source offers
  int panel_x = 0, panel_y = 0, source_x = 0, source_y = 0;
};

void count_loads(WebKitWebView*, WebKitLoadEvent event, gpointer seen) {
  if (event == WEBKIT_LOAD_STARTED)
    ++static_cast<Seen*>(seen)->loads_started;
}

// The drag source's data: the address the test is dropping now.
void offer_address(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer p) {
  auto* seen = static_cast<Seen*>(p);
  std::lock_guard guard(seen->lock);
  gchar* list[] = {seen->dropped.data(), nullptr};
  gtk_selection_data_set_uris(data, list);
}

WebKitWebView* view_of(Shell& shell) {
  auto* window = static_cast<GtkWidget*>(shell.window("trell-1")->native_handle());
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
}

// The middle of a widget's window on screen.
void middle_of(GtkWidget* widget, int& x, int& y) {
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  x += gtk_widget_get_allocated_width(widget) / 2;
  y += gtk_widget_get_allocated_height(widget) / 2;
}

class GameViewPolicy : public ::testing::Test {
protected:
  GameViewPolicy() : h_(watching_page()) {}

  void SetUp() override {
    ASSERT_TRUE(h_.ok()) << h_.error();
    h_.on_report = [this](const Report& r) {
      if (r.kind == "loaded" && ++seen_.loaded == 1) {
        WebKitWebView* view = view_of(h_.shell());
        g_signal_connect(view, "load-changed", G_CALLBACK(count_loads), &seen_);
        set_up_(view);
        seen_.set_up = true;
      }
      if (r.kind == "contextmenu")
        ++seen_.contextmenu;
      if (r.kind == "dragenter")
        ++seen_.dragenter;
      if (r.kind == "event")
        ++seen_.events;
    };
  }

  // Runs the shell with one panel; `set_up` runs on the shell's thread once the page is there,
  // then `script` on a thread of its own. The shell ends when the script returns.
  void run(std::function<void(WebKitWebView*)> set_up, std::function<void()> script) {
    set_up_ = std::move(set_up);
    std::thread user([&] {
      if (eventually([&] { return seen_.set_up.load(); }, 60s))
        script();
      h_.shell().run_on_main([this] { h_.finish(); });
    });
    h_.run([](Shell& s) { ASSERT_TRUE(s.create_window(probe_window("trell-1"))); });
    user.join();
  }

  // One round trip to the page (an event it reports back), then a moment for whatever the
  // window system does in its own time: anything the page or WebKit did before is visible now.
  bool settle() {
    const int before = seen_.events;
    h_.shell().run_on_main([this] {
      (void)h_.shell().window("trell-1")->emit("trell://game", {{"id", "2048"}});
    });
    const bool answered = eventually([&] { return seen_.events > before; }, 20s);
    std::this_thread::sleep_for(300ms);
    return answered;
  }

  // The view's address, read on the shell's thread.
  std::string address() {
    std::atomic<bool> read{false};
    h_.shell().run_on_main([this, &read] {
      const char* uri = webkit_web_view_get_uri(view_of(h_.shell()));
      std::lock_guard guard(seen_.lock);
      seen_.address = uri ? uri : "";
      read = true;
    });
    eventually([&] { return read.load(); }, 20s);
    std::lock_guard guard(seen_.lock);
    return seen_.address;
  }

  ShellHarness h_;
  Seen seen_;
  std::function<void(WebKitWebView*)> set_up_;
};

TEST_F(GameViewPolicy, ARightClickOpensNoMenuAndReloadsNothing) {
  int popups_before = -1, popups_after = -1;
  std::string before, after;
  run(
      [&](WebKitWebView* view) {
        middle_of(GTK_WIDGET(view), seen_.panel_x, seen_.panel_y);
        popups_before = shown_popups();
      },
      [&] {
        before = address();
        run_tool({"xdotool", "mousemove", std::to_string(seen_.panel_x),
                  std::to_string(seen_.panel_y), "click", "3"});
        ASSERT_TRUE(eventually([&] { return seen_.contextmenu > 0; }, 20s))
            << "the right-click never reached the page";
        ASSERT_TRUE(settle());
        popups_after = shown_popups();
        // A menu that did open would take this Escape; without one it does nothing.
        run_tool({"xdotool", "key", "Escape"});
        after = address();
      });
  EXPECT_EQ(popups_after, popups_before) << "a menu opened";
  EXPECT_EQ(seen_.loads_started, 0);
  EXPECT_EQ(seen_.loaded, 1);
  EXPECT_EQ(after, before);
}

// What is dropped onto the panel: a file or a link.
class DroppedOntoThePanel : public GameViewPolicy, public ::testing::WithParamInterface<bool> {
protected:
  GtkWidget* source_ = nullptr; // the drag source's window
};

TEST_P(DroppedOntoThePanel, LeavesThePageAlone) {
  char folder_template[] = "/tmp/lt-drop-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::filesystem::path folder = folder_template;
  std::ofstream(folder / "notes.html") << "<p>not the game</p>";
  const std::string dropped = GetParam() ? "file://" + (folder / "notes.html").string()
                                         : "https://example.invalid/elsewhere";
  seen_.dropped = dropped;

  std::string before, after;
  int entered = 0;
  run(
      [&](WebKitWebView* view) {
        middle_of(GTK_WIDGET(view), seen_.panel_x, seen_.panel_y);
        // A drag source away from the panel that offers the address.
        GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
        gtk_window_move(GTK_WINDOW(source), 900, 500);
        GtkWidget* box = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(source), box);
        GtkTargetEntry uris{const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uris, 1,
                            GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
        g_signal_connect(box, "drag-data-get", G_CALLBACK(offer_address), &seen_);
        g_signal_connect(box, "drag-end",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer p) {
                           ++static_cast<Seen*>(p)->drags_ended;
                         }),
                         &seen_);
        g_signal_connect(source, "map-event",
                         G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer p) -> gboolean {
                           auto* seen = static_cast<Seen*>(p);
                           middle_of(gtk_bin_get_child(GTK_BIN(window)), seen->source_x,
                                     seen->source_y);
                           seen->source_shown = true;
                           return FALSE;
                         }),
                         &seen_);
        gtk_widget_show_all(source);
        source_ = source;
      },
      [&] {
        ASSERT_TRUE(eventually([&] { return seen_.source_shown.load(); }, 20s));
        before = address();
        // Press on the source, move over the panel in steps (a drag starts past a threshold and
        // finds its target as the pointer moves), release there.
        run_tool({"xdotool", "mousemove", std::to_string(seen_.source_x),
                  std::to_string(seen_.source_y), "mousedown", "1"});
        for (int step = 1; step <= 12; ++step) {
          const int x = seen_.source_x + (seen_.panel_x - seen_.source_x) * step / 12;
          const int y = seen_.source_y + (seen_.panel_y - seen_.source_y) * step / 12;
          run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        }
        // The pointer wiggles over the panel until the page sees the drag come in.
        int wiggle = 0;
        eventually(
            [&] {
              wiggle = 3 - wiggle;
              run_tool({"xdotool", "mousemove", std::to_string(seen_.panel_x + wiggle),
                        std::to_string(seen_.panel_y)});
              return seen_.dragenter > 0;
            },
            20s);
        entered = seen_.dragenter;
        run_tool({"xdotool", "mousemove", std::to_string(seen_.panel_x + 5),
                  std::to_string(seen_.panel_y + 5), "mouseup", "1"});
        ASSERT_TRUE(eventually([&] { return seen_.drags_ended > 0; }, 20s))
            << "the drag never ended";
        EXPECT_TRUE(settle()) << "the page is gone";
        after = address();
      });
  // Gone while the display is still there: GTK must not meet a closed display later.
  gtk_widget_destroy(source_);
  gdk_display_sync(gdk_display_get_default());
  std::filesystem::remove_all(folder);
  EXPECT_GT(entered, 0) << "the drag never reached the page";
  EXPECT_EQ(seen_.loads_started, 0);
  EXPECT_EQ(seen_.loaded, 1);
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(FileOrLink, DroppedOntoThePanel, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AFile" : "ALink"; });

} // namespace
} // namespace lt::test
