#pragma once
#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk/first_frame.hpp"
#include "platform/native_panel.hpp"

namespace lt {

// Makes the native panel of a shell window (its GtkWindow). With `frames` (the window's), the
// panel shows nothing until the window's page has drawn (first_frame.hpp).
std::unique_ptr<NativePanel> make_gtk_native_panel(GtkWindow* window,
                                                   std::shared_ptr<PageFrames> frames = nullptr);

} // namespace lt
