#pragma once
// Where a panel sits on its terminal window, by window label.
#include <cstdint>
#include <optional>

namespace lt {

struct AnchorPoint {
  double x = 0, y = 0; // logical points, global screen coordinates (origin top left)
};

struct TerminalAnchor {
  // Where the panel's top-right corner goes when the offset is zero.
  std::optional<AnchorPoint> anchor;
  // The window number of the terminal window found last.
  std::optional<std::int32_t> window;
  // The user's offset: panel's right edge minus anchor x, panel's top edge minus anchor y.
  double dx = 0;
  double dy = 0;
};

} // namespace lt
