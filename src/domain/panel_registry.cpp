/*
 * Maps window labels to panel handles under one lock. put moves any earlier handle out before the
 * lock is released, so its destruction runs unlocked; take hands the removed handle to the caller.
 */
#include "domain/panel_registry.hpp"

namespace lt {

void PanelRegistry::put(const std::string& label, std::shared_ptr<PanelHandle> handle) {
  std::shared_ptr<PanelHandle> replaced;
  {
    auto panels = panels_.lock();
    auto& slot = (*panels)[label];
    replaced = std::move(slot);
    slot = std::move(handle);
  }
  // The replaced handle is released here, outside the lock.
}

std::shared_ptr<PanelHandle> PanelRegistry::get(const std::string& label) {
  auto panels = panels_.lock();
  auto it = panels->find(label);
  return it == panels->end() ? nullptr : it->second;
}

std::shared_ptr<PanelHandle> PanelRegistry::take(const std::string& label) {
  auto panels = panels_.lock();
  auto it = panels->find(label);
  if (it == panels->end())
    return nullptr;
  auto handle = std::move(it->second);
  panels->erase(it);
  return handle;
}

} // namespace lt
