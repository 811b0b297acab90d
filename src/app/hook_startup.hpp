#pragma once
// The hook server's part of the start: listener, HTTP server and request loop thread. The file
// "port" and the start line follow once the host's threads run (port_file.hpp).
#include <cstdint>

#include "app/app.hpp"
#include "base/result.hpp"

namespace lt {

// Binds 127.0.0.1:47823 (else a port the system chooses) and starts the HTTP server and the hook
// request loop with the hook handler; answers the port. Fails when no port can be bound, its
// address cannot be read or the server cannot be built.
Result<std::uint16_t> start_hook_server(const AppHandle& app);

} // namespace lt
