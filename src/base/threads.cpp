/*
 * Runs `body` on a detached thread, turning a std::system_error from thread creation into a
 * fatal_check failure with its message.
 */
#include "base/threads.hpp"

#include <string>
#include <system_error>
#include <thread>

#include "base/diag.hpp"

namespace lt {

void start_host_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    fatal_check(std::string("unable to start thread: ") + e.what());
  }
}

} // namespace lt
