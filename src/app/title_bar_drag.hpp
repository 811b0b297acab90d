#pragma once
// A panel dragged by its title bar: the page reports each step of the pointer (the command
// drag_by), and the window follows the pointer itself.
#include "platform/shell.hpp"

namespace lt {

// Moves `window` for a drag step of (dx, dy) logical points. Where the window system tells where
// the pointer holds the window (Window::pointer_grip), the window goes where the pressed point
// has been carried: the pointer's place less the grip, whatever the page saw of the way. Else it
// moves by the step from where it is. Either way it stays inside the work area of the monitor
// that holds the pointer (or the window's middle), and a window already there is not moved.
// Main thread.
void drag_window(Shell& shell, Window& window, double dx, double dy);

} // namespace lt
