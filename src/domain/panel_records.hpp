#pragma once
// Where each panel window is on screen and whether it is meant to be shown, by window label.
// The arrow-key listener shares the map for its hit test.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/guarded.hpp"

namespace lt {

struct PanelRecord {
  double x = 0;      // left edge, logical points, global screen coordinates (origin top left)
  double y = 0;      // top edge
  double width = 0;  // logical points
  double height = 0; // logical points
  bool visible = false; // meant to be shown (faded in)
  // The panel's page has drawn since it last began to load. The platform holds a panel whose
  // page has not drawn invisible however visible it is meant to be: while its page first loads
  // and from the moment the page is lost (its web process ended) until the page loaded anew has
  // drawn.
  bool drawn = false;
};

// Whether the point (px, py) is over the panel: shown, and inside the record half-open (the left
// and top edges belong to the panel, the right and bottom edges do not).
bool record_contains(const PanelRecord& record, double px, double py);

// Whether the panel under the point (px, py) takes the arrow keys: it is over the panel
// (record_contains), and the panel is on screen with its page drawn. A panel meant to be shown
// but still held invisible for its page takes none: the keys stay with the focused window rather
// than wait for a game the player has not seen.
bool record_takes_keys(const PanelRecord& record, double px, double py);

// The records by window label. The writers below tell a listener about every change, so that the
// arrow keys follow a panel that is shown, hidden, moved or closed under a pointer that stays put.
class PanelMap : public Guarded<std::map<std::string, PanelRecord>> {
public:
  // `listener` runs after each change, on the writer's thread, with no lock of the map held.
  // One listener; a later call replaces it.
  void on_change(std::function<void()> listener);
  void notify_change();

private:
  std::mutex listener_lock_;
  std::function<void()> listener_;
};

// Stores the shown flag of the label's record (created when absent). True when the flag changed;
// creating a record is no change.
bool set_panel_visible(PanelMap& panels, const std::string& label, bool visible);

// Stores whether the label's panel has its page drawn (record created when absent).
void set_panel_drawn(PanelMap& panels, const std::string& label, bool drawn);

// Whether the label's panel has its page drawn; false when it has no record.
bool panel_drawn(PanelMap& panels, const std::string& label);

// Stores the geometry of the label's record (created when absent); the shown flag stays.
void set_panel_geometry(PanelMap& panels, const std::string& label, double x, double y,
                        double width, double height);

// Removes the label's record (its panel closed).
void remove_panel_record(PanelMap& panels, const std::string& label);

} // namespace lt
