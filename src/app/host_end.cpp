#include "app/host_end.hpp"

#include <chrono>

#include "link/hook_server.hpp"

namespace lt {

void begin_host_end(Core& core) {
  core.quitting.store(true);
}

void quit_host(const AppHandle& app) {
  begin_host_end(*app.core());
  (void)app.shell().run_on_main([app] {
    // The request that made the host quit is answered on a connection thread; let that answer
    // out before the process ends.
    wait_for_hook_answers(std::chrono::milliseconds(500));
    app.shell().request_exit(0);
  });
}

} // namespace lt
