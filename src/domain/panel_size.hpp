#pragma once
// The size of a new panel until the user resizes one, in logical points. It is also the size
// assumed for a panel window that cannot tell its own.

namespace lt {

inline constexpr double DEFAULT_PANEL_WIDTH = 384;
inline constexpr double DEFAULT_PANEL_HEIGHT = 480;

} // namespace lt
