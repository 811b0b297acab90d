/*
 * Installs one process-wide Xlib I/O-error handler that reports a lost display, lets the main
 * thread run the host's finish callback, and ends the process.
 */
#include "platform/gtk/display_loss.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "base/diag.hpp"

namespace lt {

namespace {

// Written before the handler is installed and only read by the handler after that.
std::function<void()> finish_host;
std::thread::id main_thread;

int on_connection_lost(Display* display) {
  if (std::this_thread::get_id() != main_thread)
    for (;;)
      pause(); // the main thread ends the process
  const char* name = display ? DisplayString(display) : nullptr;
  diag(std::string("Die Verbindung zur Anzeige") + (name && *name ? std::string(" ") + name : "") +
       " ist abgebrochen; lumatrellis endet.");
  if (finish_host)
    finish_host();
  std::fflush(stderr);
  // _exit runs no atexit handlers or static destructors, so stderr is flushed by hand first.
  _exit(1);
}

} // namespace

void end_when_display_lost(std::function<void()> finish) {
  finish_host = std::move(finish);
  main_thread = std::this_thread::get_id();
  XSetIOErrorHandler(on_connection_lost);
}

} // namespace lt
