#pragma once
// Start-up and run: the wiring of the host's layers into one program.
#include <functional>
#include <memory>

#include "domain/app_handle.hpp"
#include "platform/shell.hpp"

namespace lt {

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
// quitting, or one with RESTART_EXIT_CODE, is let through. At the exit event and when the display
// is lost it first stops taking requests (host_end.hpp), then saves a pending panel size, leaves
// the data folder with its newest record on disk (data_folder.hpp) and deletes the file "port".
bool on_run_event(const AppHandle& app, const RunEvent& event);

} // namespace lt
