/*
 * Keeps two process-wide atomic counts: each widget counted raises one, and a GObject weak
 * reference lowers it again when that widget is finalized.
 */
#include "platform/gtk/live_natives.hpp"

#include <atomic>

#include "platform/gtk_shell.hpp"

namespace lt {

namespace {

std::atomic<int> live_windows{0};
std::atomic<int> live_views{0};

void count(GtkWidget* widget, std::atomic<int>& counter) {
  ++counter;
  // The weak notify gets the counter itself as its data. The counters are statics, so that address
  // outlives every widget.
  g_object_weak_ref(
      G_OBJECT(widget), [](gpointer data, GObject*) { --*static_cast<std::atomic<int>*>(data); },
      &counter);
}

} // namespace

void count_native_window(GtkWidget* window) {
  count(window, live_windows);
}

void count_native_view(GtkWidget* view) {
  count(view, live_views);
}

LiveNativeWindows live_native_windows() {
  return LiveNativeWindows{live_windows.load(), live_views.load()};
}

} // namespace lt
