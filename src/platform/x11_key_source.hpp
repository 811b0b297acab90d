#pragma once
// The arrow keys over X11 (platform/x11). Declared here so the GTK shell can install it without
// X headers.
#include <memory>

#include "platform/key_source.hpp"

namespace lt {

// A key source on the X server named by $DISPLAY, over a connection of its own that open()
// makes. `scale_factor` converts the server's pixels to logical points (the shell's scale factor,
// 1 when unscaled).
std::shared_ptr<KeySource> make_x11_key_source(double scale_factor = 1.0);

} // namespace lt
