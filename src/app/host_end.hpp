#pragma once
// How the host ends. Every end goes through begin_host_end first, on whichever thread decides it:
// the last "/disarm" and a quit signal (quit_host), the display lost under the running host and
// the end of the shell's loop (on_run_event), the data folder's name come to lead to a folder of
// another account (data_folder.cpp). From then on the hook server takes no request: each is
// answered 503 and reaches no handler, so that nothing is answered as done ("armed") by a host that
// then ends.
#include "domain/app_handle.hpp"

namespace lt {

// Stops taking requests, for good (Core::quitting). Any thread, any number of times.
void begin_host_end(Core& core);

// The end with status 0: nothing is left armed after a "/disarm", or a quit signal came.
// begin_host_end, then the exit is queued for the main thread, where on_run_event lets it
// through, saves what is pending and removes "port". Any thread.
void quit_host(const AppHandle& app);

} // namespace lt
