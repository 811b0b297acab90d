#include "domain/always_marker.hpp"

#include <mutex>
#include <system_error>
#include <unistd.h>

#include "base/data_dir_claim.hpp"
#include "base/private_files.hpp"
#include "domain/core.hpp"
#include "domain/store.hpp"

namespace lt {
namespace {

// Taken after the data folder's keeper and before Core::store (the lock order is written in
// app/data_folder.hpp); the claim inside the write takes the claims' leaf lock.
std::mutex marker_mutex;

void write_locked(const std::filesystem::path& data_dir, bool on) {
  if (!claim_data_dir(data_dir).may_write())
    return;
  const std::filesystem::path marker = data_dir / "always";
  if (on)
    (void)replace_private_file(marker, "1", Durability::Plain);
  else
    ::unlink(marker.c_str());
}

} // namespace

void write_always_marker(Core& core) {
  std::lock_guard hold(marker_mutex);
  const bool on = store_snapshot(core).always;
  const std::filesystem::path marker = core.data_dir / "always";
  std::error_code ec;
  const std::filesystem::file_status entry = std::filesystem::symlink_status(marker, ec);
  const bool written = std::filesystem::is_regular_file(entry) && read_whole_file(marker, 2) == "1";
  if (on ? written : !std::filesystem::exists(entry))
    return; // as it should be: no write, and no event for the folder's watch
  write_locked(core.data_dir, on);
}

} // namespace lt
