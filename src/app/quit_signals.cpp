#include "app/quit_signals.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "app/host_end.hpp"
#include "base/diag.hpp"
#include "base/threads.hpp"

namespace lt {
namespace {

// The pipe's write end, for the handler. Written once before the handlers are installed.
int signal_pipe = -1;

extern "C" void on_quit_signal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a quit that nobody read yet: losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe, &byte, 1);
  errno = saved;
}

} // namespace

void quit_on_signals(const AppHandle& app) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    fatal_check(std::string("the signal pipe cannot be made: ") + std::strerror(errno));
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  signal_pipe = fds[1];

  start_host_thread([app, read_end = fds[0]] {
    for (;;) {
      char byte;
      const ssize_t n = ::read(read_end, &byte, 1);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return;
      // The quit "/disarm" asks for when nothing is left armed.
      quit_host(app);
    }
  });

  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    ::sigaction(signal, &action, nullptr);
}

} // namespace lt
