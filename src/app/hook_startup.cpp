#include "app/hook_startup.hpp"

#include "app/hook_handler.hpp"
#include "base/threads.hpp"
#include "domain/core.hpp"
#include "link/hook_server.hpp"

namespace lt {

Result<std::uint16_t> start_hook_server(const AppHandle& app) {
  auto handler = make_hook_handler(app);
  auto listener = bind_hook_listener();
  if (!listener)
    return Error{listener.error()};
  const std::uint16_t port = listener->port();

  auto server = HookServer::start(std::move(*listener));
  if (!server)
    return Error{server.error()};
  // std::function needs a copyable body: the loop takes the server out of a shared slot.
  auto slot = std::make_shared<std::unique_ptr<HookServer>>(std::move(*server));
  // A hook that changed the store is answered once the saver has written its change.
  SaveWaiter wait_for_save = [core = app.core()](std::uint64_t number,
                                                 std::function<void()> release) {
    core->saver.when_saved(number, std::move(release));
  };
  // Once the host has decided to quit, a request is refused (503) rather than answered as done
  // and then lost with the host.
  EndingCheck ending = [core = app.core()] { return core->quitting.load(); };
  start_host_thread([slot, handler = std::move(handler), wait_for_save, ending] {
    serve_hooks(std::move(*slot), handler, wait_for_save, ending);
  });

  return port;
}

} // namespace lt
