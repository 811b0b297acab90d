#pragma once
// Keeping a window on the screen.
#include "platform/bounds.hpp"

namespace lt {

// `window` moved the least distance so that it lies inside `area`. A window wider or taller than
// the area keeps its left or top edge on the area's (its title bar stays reachable).
Bounds fit_inside(Bounds window, const Bounds& area);

} // namespace lt
