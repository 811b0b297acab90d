#pragma once
// The hook server's part of the start: listener, HTTP server and request loop thread; then, once
// the host's threads run, the file "port" and the start line.
#include <cstdint>
#include <filesystem>

#include "app/app.hpp"
#include "base/result.hpp"

namespace lt {

// Binds 127.0.0.1:47823 (else a port the system chooses) and starts the HTTP server and the hook
// request loop with the hook handler; answers the port. Fails when no port can be bound, its
// address cannot be read or the server cannot be built.
Result<std::uint16_t> start_hook_server(const AppHandle& app);

// Writes `port` to `data_dir`/"port" (port_file.hpp) and prints "lumatrellis hört auf
// 127.0.0.1:<port>".
void publish_hook_port(const std::filesystem::path& data_dir, std::uint16_t port);

} // namespace lt
