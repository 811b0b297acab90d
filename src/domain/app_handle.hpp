#pragma once
// The application handle: what host code is given to reach the shell and Core from any thread.
// Cheap to copy; every copy shares one slot for Core, which on_setup fills once.
#include <memory>
#include <mutex>

#include "domain/core.hpp"
#include "platform/shell.hpp"

namespace lt {

class PanelRegistry;

class AppHandle {
public:
  // A handle with an empty Core slot. The shell outlives every handle.
  explicit AppHandle(Shell& shell);

  Shell& shell() const { return *shell_; }

  // Registers Core in the slot. Once only (a second call is a failed internal check).
  void manage(std::shared_ptr<Core> core) const;

  // The registered Core. A lookup before manage() is a failed internal check.
  std::shared_ptr<Core> core() const;

  // The registered Core, or nullptr before manage().
  std::shared_ptr<Core> try_core() const;

  // The shell's panel extension: the session panels by window label (domain/panel_registry.hpp).
  PanelRegistry& panels() const { return *panels_; }

private:
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<Core> core;
  };
  Shell* shell_;
  std::shared_ptr<Slot> slot_;
  std::shared_ptr<PanelRegistry> panels_;
};

} // namespace lt
