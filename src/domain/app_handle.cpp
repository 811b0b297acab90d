/*
 * Holds the shell pointer, one Core slot and one panel registry behind shared pointers. Every copy
 * of a handle therefore sees the same Core once manage has filled the slot under its mutex.
 */
#include "domain/app_handle.hpp"

#include "base/diag.hpp"
#include "domain/panel_registry.hpp"

namespace lt {

AppHandle::AppHandle(Shell& shell)
    : shell_(&shell), slot_(std::make_shared<Slot>()), panels_(std::make_shared<PanelRegistry>()) {}

void AppHandle::manage(std::shared_ptr<Core> core) const {
  std::lock_guard lock(slot_->mutex);
  if (slot_->core)
    fatal_check("Core is already registered");
  slot_->core = std::move(core);
}

std::shared_ptr<Core> AppHandle::core() const {
  std::shared_ptr<Core> core = try_core();
  if (!core)
    fatal_check("Core looked up before it was registered");
  return core;
}

std::shared_ptr<Core> AppHandle::try_core() const {
  std::lock_guard lock(slot_->mutex);
  return slot_->core;
}

} // namespace lt
