#pragma once
// A rectangle on the desktop.

namespace lt {

// A rectangle in logical points, global screen coordinates with the origin at the top left of the
// main display.
struct Bounds {
  double x = 0, y = 0, width = 0, height = 0;
};

} // namespace lt
