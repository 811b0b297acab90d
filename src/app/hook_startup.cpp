#include "app/hook_startup.hpp"

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/hook_handler.hpp"
#include "base/data_dir_guard.hpp"
#include "base/private_files.hpp"
#include "base/threads.hpp"
#include "domain/core.hpp"
#include "link/hook_server.hpp"

namespace lt {

namespace {
// The port this process wrote to "port" (0: none yet).
std::atomic<std::uint16_t> published_port{0};
// Five digits are all this host writes there; anything longer is not its file.
constexpr std::size_t MAX_PORT_FILE = 16;
} // namespace

void write_port_file(const std::filesystem::path& data_dir, std::uint16_t port) {
  if (create_private_dir(data_dir))
    (void)replace_private_file(data_dir / "port", std::to_string(port), Durability::Plain);
}

void publish_hook_port(const std::filesystem::path& data_dir, std::uint16_t port) {
  published_port = port;
  write_port_file(data_dir, port);
  on_data_dir_taken_again([data_dir, port] { write_port_file(data_dir, port); });
  const std::string line = "lumatrellis hört auf 127.0.0.1:" + std::to_string(port) + "\n";
  [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
}

void remove_own_port_file(const std::filesystem::path& data_dir) {
  const std::uint16_t port = published_port;
  const std::filesystem::path file = data_dir / "port";
  if (port == 0 || read_whole_file(file, MAX_PORT_FILE) != std::to_string(port))
    return;
  ::unlink(file.c_str());
}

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
