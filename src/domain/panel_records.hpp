#pragma once
// Where each panel window is on screen and whether it is meant to be shown, by window label.
// The arrow-key listener shares the map for its hit test.
#include <map>
#include <memory>
#include <string>

#include "base/guarded.hpp"

namespace lt {

struct PanelRecord {
  double x = 0;      // left edge, logical points, global screen coordinates (origin top left)
  double y = 0;      // top edge
  double width = 0;  // logical points
  double height = 0; // logical points
  bool visible = false;
};

using PanelMap = Guarded<std::map<std::string, PanelRecord>>;

// Stores the shown flag of the label's record (created when absent). True when the flag changed;
// creating a record is no change.
bool set_panel_visible(PanelMap& panels, const std::string& label, bool visible);

// Stores the geometry of the label's record (created when absent); the shown flag stays.
void set_panel_geometry(PanelMap& panels, const std::string& label, double x, double y,
                        double width, double height);

} // namespace lt
