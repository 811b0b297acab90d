#pragma once
// The size of a new panel until the user resizes one, in logical points. It is also the size
// assumed for a panel window that cannot tell its own.

namespace lt {

inline constexpr double DEFAULT_PANEL_WIDTH = 384;
inline constexpr double DEFAULT_PANEL_HEIGHT = 480;

// The sides a window can have at all: at least one point, and at most the 32767 pixels an X11
// window's side can measure. A stored size outside them is not a size a panel ever had.
inline constexpr double MIN_WINDOW_SIDE = 1;
inline constexpr double MAX_WINDOW_SIDE = 32767;

} // namespace lt
