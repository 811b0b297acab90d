/*
 * Turns one drag step from the page into a window move, in logical points obtained by dividing
 * physical coordinates by the scale factor.
 */
#include "app/title_bar_drag.hpp"

#include <cmath>

#include "domain/panel_size.hpp"
#include "panels/screen_fit.hpp"

namespace lt {

void drag_window(Shell& shell, Window& window, double dx, double dy) {
  std::optional<PhysicalPosition> pos = window.outer_position();
  std::optional<double> scale = window.scale_factor();
  if (!pos || !scale || *scale <= 0)
    return;
  Bounds target{pos->x / *scale + dx, pos->y / *scale + dy, DEFAULT_PANEL_WIDTH,
                DEFAULT_PANEL_HEIGHT};
  if (std::optional<PhysicalSize> size = window.inner_size()) {
    target.width = size->width / *scale;
    target.height = size->height / *scale;
  }
  double hold_x = target.x + target.width / 2, hold_y = target.y + target.height / 2;
  // With a grip the target is absolute: pointer at 500 and grip at 40 put the left edge at 460,
  // whatever dx was.
  if (std::optional<PointerGrip> grip = window.pointer_grip()) {
    target.x = grip->pointer_x - grip->grip_x;
    target.y = grip->pointer_y - grip->grip_y;
    hold_x = grip->pointer_x;
    hold_y = grip->pointer_y;
  }
  if (std::optional<Bounds> area = shell.work_area_at(hold_x, hold_y))
    target = fit_inside(target, *area);
  // Compared in physical pixels, so a fitted target that rounds to the current position sends no
  // move.
  if (std::lround(target.x * *scale) == pos->x && std::lround(target.y * *scale) == pos->y)
    return;
  (void)window.move_by_user(target.x, target.y);
}

} // namespace lt
