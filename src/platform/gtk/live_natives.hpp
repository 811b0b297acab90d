#pragma once
// Counts the shell's GTK windows and web views from their making to their finalization, so that
// a window that was closed but is still held somewhere shows (gtk_shell.hpp: live_native_windows).
#include <gtk/gtk.h>

namespace lt {

// Counts `window`, or `view`, as alive until GObject finalizes it.
void count_native_window(GtkWidget* window);
void count_native_view(GtkWidget* view);

} // namespace lt
