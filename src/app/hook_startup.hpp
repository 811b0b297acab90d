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

// Writes `port` to `data_dir`/"port" (a failure is ignored), prints "lumatrellis hört auf
// 127.0.0.1:<port>", and has the file written again whenever the data folder is replaced and
// taken again (data_dir_guard.hpp).
void publish_hook_port(const std::filesystem::path& data_dir, std::uint16_t port);

// Writes the port as decimal digits without newline, replacing an older file in one step, so a
// reader never sees half a number (a new file of mode 0600, never written through a link).
// Failures are ignored.
void write_port_file(const std::filesystem::path& data_dir, std::uint16_t port);

// Removes `data_dir`/"port" when it holds the port this process published: a file that another
// host wrote since (on a folder that replaced this host's one) stays.
void remove_own_port_file(const std::filesystem::path& data_dir);

} // namespace lt
