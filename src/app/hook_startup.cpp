#include "app/hook_startup.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/hook_handler.hpp"
#include "base/threads.hpp"
#include "link/hook_server.hpp"

namespace lt {

void write_port_file(const std::filesystem::path& data_dir, std::uint16_t port) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  const auto target = data_dir / "port";
  const auto temp = data_dir / ("port.tmp." + std::to_string(::getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << port;
    if (!out.flush()) {
      std::filesystem::remove(temp, ec);
      return;
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec)
    std::filesystem::remove(temp, ec);
}

Result<std::uint16_t> start_hook_server(const AppHandle& app,
                                        const std::filesystem::path& data_dir) {
  auto handler = make_hook_handler(app);
  auto listener = bind_hook_listener();
  if (!listener)
    return Error{listener.error()};
  const std::uint16_t port = listener->port();
  write_port_file(data_dir, port);

  auto server = HookServer::start(std::move(*listener));
  if (!server)
    return Error{server.error()};
  // std::function needs a copyable body: the loop takes the server out of a shared slot.
  auto slot = std::make_shared<std::unique_ptr<HookServer>>(std::move(*server));
  start_host_thread(
      [slot, handler = std::move(handler)] { serve_hooks(std::move(*slot), handler); });

  const std::string line = "lumatrellis hört auf 127.0.0.1:" + std::to_string(port) + "\n";
  [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
  return port;
}

} // namespace lt
