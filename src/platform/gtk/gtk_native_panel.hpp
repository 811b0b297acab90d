#pragma once
#include <gtk/gtk.h>

#include <memory>

#include "platform/native_panel.hpp"

namespace lt {

// Makes the native panel of a shell window (its GtkWindow).
std::unique_ptr<NativePanel> make_gtk_native_panel(GtkWindow* window);

} // namespace lt
