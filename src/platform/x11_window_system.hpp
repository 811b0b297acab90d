#pragma once
// The X11 window list (platform/x11). Declared here so main can install it without X headers.
#include <memory>

#include "platform/window_system.hpp"

namespace lt {

// A window list read from the X server named by $DISPLAY over a connection of its own, opened
// on first use and again after it broke. `scale_factor` converts the server's pixels to logical
// points (the shell's scale factor, 1 when unscaled). Without a reachable server every list is
// empty.
std::shared_ptr<WindowSystem> make_x11_window_system(double scale_factor = 1.0);

} // namespace lt
