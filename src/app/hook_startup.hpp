#pragma once
// The hook server's part of the start: listener, the file "port", HTTP server, request loop thread
// and the start line.
#include <cstdint>
#include <filesystem>

#include "app/app.hpp"
#include "base/result.hpp"

namespace lt {

// Binds 127.0.0.1:47823 (else a port the system chooses), writes the port to `data_dir`/"port",
// starts the HTTP server and the hook request loop with the hook handler, and prints
// "lumatrellis hört auf 127.0.0.1:<port>". Fails when no port can be bound, its address cannot be
// read or the server cannot be built; a "port" file that cannot be written is ignored.
Result<std::uint16_t> start_hook_server(const AppHandle& app,
                                        const std::filesystem::path& data_dir);

// Writes the port as decimal digits without newline, replacing an older file in one step, so a
// reader never sees half a number. Failures are ignored.
void write_port_file(const std::filesystem::path& data_dir, std::uint16_t port);

} // namespace lt
