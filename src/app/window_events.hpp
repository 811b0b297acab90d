#pragma once
// Panel window moves and resizes: the pending panel size, the panel's geometry record and the
// user's offset of the panel from its terminal anchor.
#include "app/app.hpp"
#include "platform/shell.hpp"

namespace lt {

// The shell's window-event hook. Main thread.
void on_window_event(const AppHandle& app, Window& window, const WindowEvent& event);

} // namespace lt
