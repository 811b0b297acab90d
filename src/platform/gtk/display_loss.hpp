#pragma once
// The X server going away under a running host (the user logged out, the server was ended):
// Xlib hands the loss to one process-wide handler and ends the process when it returns. GDK's
// own handler ends it silently with status 1; this one says so in one line and lets the host
// finish first as at any other end.
#include <functional>

namespace lt {

// Installs the handler for every Xlib connection of the process, GDK's and the arrow keys' alike
// (call it after GTK opened its display). On the thread that calls this (the main loop's), a
// lost connection prints the line, runs `finish` and ends the process with status 1. Another
// thread that loses its connection first waits there for the main thread, which finds its own
// connection lost as well: `finish` runs on the main thread only, never beside its work. An
// empty `finish` (the shell is gone) only prints the line and ends the process.
void end_when_display_lost(std::function<void()> finish);

} // namespace lt
