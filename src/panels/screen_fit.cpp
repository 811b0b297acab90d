/*
 * Moves a window rectangle the least distance into an area, one axis at a time. fit_span clamps
 * the start between the area's start and the area's end minus the length.
 */
#include "panels/screen_fit.hpp"

#include <algorithm>

namespace lt {
namespace {

double fit_span(double start, double length, double area_start, double area_length) {
  if (length >= area_length)
    return area_start;
  return std::clamp(start, area_start, area_start + area_length - length);
}

} // namespace

Bounds fit_inside(Bounds window, const Bounds& area) {
  window.x = fit_span(window.x, window.width, area.x, area.width);
  window.y = fit_span(window.y, window.height, area.y, area.height);
  return window;
}

} // namespace lt
