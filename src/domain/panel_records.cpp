/*
 * Holds the hit tests on panel records and the writers of the map. Each writer changes a record
 * under the map's lock and releases that lock. Only then does it call notify_change, and only when
 * a value really changed, so the listener may take the map's lock itself.
 */
#include "domain/panel_records.hpp"

namespace lt {

bool record_contains(const PanelRecord& record, double px, double py) {
  return record.visible && record.x <= px && px < record.x + record.width && record.y <= py &&
         py < record.y + record.height;
}

bool record_takes_keys(const PanelRecord& record, double px, double py) {
  return record.drawn && record_contains(record, px, py);
}

void PanelMap::on_change(std::function<void()> listener) {
  std::lock_guard guard(listener_lock_);
  listener_ = std::move(listener);
}

void PanelMap::notify_change() {
  std::function<void()> listener;
  {
    std::lock_guard guard(listener_lock_);
    // The listener is copied out so that it runs with no lock held; a listener replaced meanwhile
    // does not cut short the call in progress.
    listener = listener_;
  }
  if (listener)
    listener();
}

bool set_panel_visible(PanelMap& panels, const std::string& label, bool visible) {
  bool changed;
  {
    auto map = panels.lock();
    // operator[] creates a default record, which is not visible, so setting false on a missing
    // label reports no change.
    PanelRecord& record = (*map)[label];
    changed = record.visible != visible;
    record.visible = visible;
  }
  if (changed)
    panels.notify_change();
  return changed;
}

void set_panel_drawn(PanelMap& panels, const std::string& label, bool drawn) {
  bool changed;
  {
    auto map = panels.lock();
    PanelRecord& record = (*map)[label];
    changed = record.drawn != drawn;
    record.drawn = drawn;
  }
  if (changed)
    panels.notify_change();
}

bool panel_drawn(PanelMap& panels, const std::string& label) {
  auto map = panels.lock();
  auto it = map->find(label);
  return it != map->end() && it->second.drawn;
}

void set_panel_geometry(PanelMap& panels, const std::string& label, double x, double y,
                        double width, double height) {
  bool changed;
  {
    auto map = panels.lock();
    PanelRecord& record = (*map)[label];
    // The comparison is exact, so storing the same geometry again wakes no listener.
    changed = record.x != x || record.y != y || record.width != width || record.height != height;
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
  }
  if (changed)
    panels.notify_change();
}

void remove_panel_record(PanelMap& panels, const std::string& label) {
  bool removed = panels.lock()->erase(label) > 0;
  if (removed)
    panels.notify_change();
}

} // namespace lt
