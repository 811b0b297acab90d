#include "app/window_events.hpp"

#include "domain/core.hpp"
#include "domain/panel_records.hpp"
#include "domain/panel_size.hpp"

namespace lt {
namespace {

void on_resized(Core& core, Window& window, const PhysicalSize& size) {
  std::optional<double> scale = window.scale_factor();
  if (!scale)
    return;
  PendingSize pending{size.width / *scale, size.height / *scale, std::chrono::steady_clock::now()};
  *core.pending_size.lock() = pending;
  std::optional<PhysicalPosition> pos = window.outer_position();
  if (!pos)
    return;
  set_panel_geometry(*core.panels, window.label(), pos->x / *scale, pos->y / *scale, pending.width,
                     pending.height);
}

void on_moved(Core& core, Window& window, const PhysicalPosition& position, bool by_user) {
  std::optional<double> scale = window.scale_factor();
  if (!scale)
    return;
  double x = position.x / *scale;
  double y = position.y / *scale;
  std::optional<PhysicalSize> size = window.inner_size();
  double width = size ? size->width / *scale : DEFAULT_PANEL_WIDTH;
  double height = size ? size->height / *scale : DEFAULT_PANEL_HEIGHT;
  set_panel_geometry(*core.panels, window.label(), x, y, width, height);

  // The panel's top-right corner relative to its anchor: the offset every later placement keeps.
  // Only the user says where the panel belongs; the host's placements and what the window manager
  // does by itself (framing, keeping the window on screen) leave the offset as it is.
  if (!by_user)
    return;
  auto anchors = core.anchors.lock();
  auto it = anchors->find(window.label());
  if (it != anchors->end() && it->second.anchor) {
    it->second.dx = (x + width) - it->second.anchor->x;
    it->second.dy = y - it->second.anchor->y;
  }
}

} // namespace

void on_window_event(const AppHandle& app, Window& window, const WindowEvent& event) {
  switch (event.kind) {
  case WindowEvent::Kind::Resized:
    on_resized(*app.core(), window, event.size);
    break;
  case WindowEvent::Kind::Moved:
    on_moved(*app.core(), window, event.position, event.by_user);
    break;
  case WindowEvent::Kind::Other:
    break;
  }
}

} // namespace lt
