#pragma once
// The application handle: what host code is given to reach the shell and Core from any thread.
// Cheap to copy; every copy shares one slot for Core, which on_setup fills once.
#include <functional>
#include <memory>
#include <mutex>

#include "core/core.hpp"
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

  // The shell's panel extension: the session panels by window label (panels/panel_handle.hpp).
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

// --- Start-up and run -------------------------------------------------------------------------

struct ApplicationConfig;

// Builds a shell from the configuration; an error means the application cannot be built.
using ShellFactory =
    std::function<Result<std::unique_ptr<Shell>>(std::shared_ptr<const ApplicationConfig>)>;

// Builds the configuration (on a thread with an 8 MiB stack), the shell, and runs the shell's
// event loop. Does not return: the process ends with the exit code of the request let through.
[[noreturn]] void run(const ShellFactory& make_shell);

// The hooks `run` hands to the shell, all bound to `app`.
ShellHooks make_shell_hooks(const AppHandle& app);

// The setup hook: data directory, store, Core, the marker file and the host's threads, in a fixed
// order. Main thread, once.
Status on_setup(const AppHandle& app);

// The run-event callback. Returns false to refuse an exit request: only a request while Core is
// quitting, or one with RESTART_EXIT_CODE, is let through. At the exit event it saves a pending
// panel size and deletes the file "port".
bool on_run_event(const AppHandle& app, const RunEvent& event);

} // namespace lt
