#include "domain/panel_records.hpp"

namespace lt {

bool set_panel_visible(PanelMap& panels, const std::string& label, bool visible) {
  auto map = panels.lock();
  PanelRecord& record = (*map)[label];
  bool old = record.visible;
  record.visible = visible;
  return old != visible;
}

void set_panel_geometry(PanelMap& panels, const std::string& label, double x, double y,
                        double width, double height) {
  auto map = panels.lock();
  PanelRecord& record = (*map)[label];
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
}

} // namespace lt
