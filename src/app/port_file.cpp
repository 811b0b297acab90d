#include "app/port_file.hpp"

#include <mutex>
#include <string>
#include <unistd.h>

#include "base/data_dir_claim.hpp"
#include "base/diag.hpp"
#include "base/private_files.hpp"

namespace lt {
namespace {

// Five digits are all this host writes there; anything longer is not its file.
constexpr std::size_t MAX_PORT_FILE = 16;

// The publish, every keep and the removal, one at a time: a keep never puts the file back after
// the removal at the quit. Taken inside the keeper's pass, before the claims' lock (data_folder.hpp).
std::mutex port_mutex;
std::uint16_t published_port = 0; // 0: none (yet, or no more)
bool failure_told = false;

// Writes the port, replacing an older file in one step (a new file of mode 0600, never written
// through a link), so a reader never sees half a number. With port_mutex held.
void write_locked(const std::filesystem::path& data_dir) {
  const std::string text = std::to_string(published_port);
  Status written = create_private_dir(data_dir);
  if (written) {
    const DirClaim claim = claim_data_dir(data_dir);
    if (claim.may_write())
      written = replace_private_file(data_dir / "port", text, Durability::Plain);
    else
      written = Error{claim.why};
  }
  if (written || failure_told)
    return;
  failure_told = true;
  diag((data_dir / "port").string() + " ließ sich nicht schreiben (" + written.error() +
       "); Hooks und `trell` erreichen diesen lumatrellis nicht, solange die Datei fehlt.");
}

} // namespace

void publish_port_file(const std::filesystem::path& data_dir, std::uint16_t port) {
  std::lock_guard hold(port_mutex);
  published_port = port;
  write_locked(data_dir);
}

void publish_hook_port(const std::filesystem::path& data_dir, std::uint16_t port) {
  publish_port_file(data_dir, port);
  const std::string line = "lumatrellis hört auf 127.0.0.1:" + std::to_string(port) + "\n";
  [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
}

void keep_port_file(const std::filesystem::path& data_dir) {
  std::lock_guard hold(port_mutex);
  if (published_port == 0 ||
      read_whole_file(data_dir / "port", MAX_PORT_FILE) == std::to_string(published_port))
    return;
  write_locked(data_dir);
}

void remove_own_port_file(const std::filesystem::path& data_dir) {
  std::lock_guard hold(port_mutex);
  const std::uint16_t port = published_port;
  published_port = 0;
  const std::filesystem::path file = data_dir / "port";
  if (port == 0 || read_whole_file(file, MAX_PORT_FILE) != std::to_string(port))
    return;
  ::unlink(file.c_str());
}

} // namespace lt
