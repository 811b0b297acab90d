#pragma once
// SIGINT, SIGTERM and SIGHUP end the host the way its own quit does: on the main thread, with the
// pending panel size saved and the file "port" removed, and exit code 0.
#include "domain/app_handle.hpp"

namespace lt {

// Installs the handlers. A handler only writes one byte into a pipe; a host thread reads it and
// queues the quit for the main thread, so no handler ever touches a lock or the heap. Once only,
// from on_setup.
void quit_on_signals(const AppHandle& app);

} // namespace lt
