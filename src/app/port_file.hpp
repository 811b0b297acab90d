#pragma once
// The file "port" in the data folder: the port of the running host, which `trell` and the
// plugin's hooks read to reach it. Written once the hook server runs, kept present while the host
// runs (the data folder's keeper writes it again when it goes or is replaced, data_folder.hpp) and
// removed at the quit. Its lock comes second in the data folder's lock order (data_folder.hpp).
#include <cstdint>
#include <filesystem>

namespace lt {

// Writes `port` to `data_dir`/"port" and keeps it as this process's port. A file that cannot be
// written is said once on standard error: hooks cannot reach the host while it is missing.
void publish_port_file(const std::filesystem::path& data_dir, std::uint16_t port);

// The hook server's port made known once the host's threads run: publish_port_file, then the start
// line "lumatrellis hört auf 127.0.0.1:<port>" on standard error.
void publish_hook_port(const std::filesystem::path& data_dir, std::uint16_t port);

// Writes the published port again when `data_dir`/"port" does not hold it (removed, or its folder
// made again). Nothing before publish_port_file or after remove_own_port_file.
void keep_port_file(const std::filesystem::path& data_dir);

// Removes `data_dir`/"port" when it holds the port this process published, and stops keeping it.
// A file that holds anything else is not this process's and stays.
void remove_own_port_file(const std::filesystem::path& data_dir);

} // namespace lt
