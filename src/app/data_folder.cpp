#include "app/data_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/host_end.hpp"
#include "app/port_file.hpp"
#include "app/start_note.hpp"
#include "base/data_dir_claim.hpp"
#include "base/data_dir_lock.hpp"
#include "base/data_dir_watch.hpp"
#include "base/diag.hpp"
#include "base/private_files.hpp"
#include "domain/always_marker.hpp"
#include "domain/core.hpp"
#include "domain/store.hpp"
#include "link/claude_hookup.hpp"

namespace lt {
namespace {

[[noreturn]] void end_now(const std::string& line) {
  diag(line);
  std::fflush(stderr);
  std::_Exit(1);
}

// The one place where a running host ends because its folder is no longer its own: the name came
// to lead to a folder of another account, or to one that another host locked first
// (data_dir_claim.hpp). Runs on whichever thread found it, inside its write or the keeper: the
// process ends before that write happens. Answers still waiting for a save are never sent.
void end_for_lost_folder(Core& core, const std::string& line) {
  begin_host_end(core);
  end_now(line);
}

// What the keeper knows. Its passes run one at a time, on the watch's thread or a caller's.
struct Keeper {
  std::mutex mutex; // first in the lock order (data_folder.hpp)
  std::shared_ptr<Core> core;
  std::optional<std::filesystem::path> shipped_plugin;
  // The folder the last pass found (device and inode): another one lacks the record.
  dev_t dev = 0;
  ino_t ino = 0;
  // Whether "state.json" was there when the keeper began: one that goes is written again then, or
  // once a change was made (a folder with no record yet gets none before its first change).
  bool record_at_start = false;
  bool plugin_failure_told = false;
};

// The folder's one owner, for the whole process (the host's threads are never joined): its lock,
// the watch on it, and the keeper the watch wakes.
struct DataFolder {
  std::unique_ptr<DataDirLock> lock;   // take_data_folder; used under the claims' lock
  std::unique_ptr<DataDirWatch> watch; // keep_data_folder_whole
  Keeper keeper;
};

DataFolder& data_folder() {
  static DataFolder* instance = new DataFolder;
  return *instance;
}

Keeper& keeper() {
  return data_folder().keeper;
}

bool record_on_disk(Core& core);

// Makes the folder whole again: whatever of the host's files is missing is written. With the
// keeper's lock held. At the end (`ending`), the record is written whenever the file does not
// hold it as it stands, and the caller waits for it.
void make_whole(Keeper& k, bool ending = false) {
  Core& core = *k.core;
  const std::filesystem::path& dir = core.data_dir;
  if (!create_private_dir(dir) || !claim_data_dir(dir).may_write())
    return; // a folder that cannot be made: the next write says why; another account's: ended
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return;
  const bool other_folder = st.st_dev != k.dev || st.st_ino != k.ino;
  k.dev = st.st_dev;
  k.ino = st.st_ino;
  // "port" first: without it no hook reaches the host. At the end it goes anyway.
  if (!ending)
    keep_port_file(dir);
  write_always_marker(core);
  std::error_code ec;
  const bool record_kept = k.record_at_start || newest_change() > 0;
  if (record_kept &&
      (ending ? !record_on_disk(core)
              : other_folder ||
                    !std::filesystem::exists(std::filesystem::symlink_status(core.state_path, ec))))
    save_store_again(core); // written by the saver's thread right after this
  if (other_folder || !std::filesystem::exists(std::filesystem::symlink_status(dir / "host", ec)))
    note_start_command(dir);
  if (k.shipped_plugin) {
    const std::optional<std::string> failed = restore_plugin_copy(dir, *k.shipped_plugin);
    // A copy cut short because the folder went or was replaced meanwhile is no failure to tell:
    // the watch has seen that, and the next pass copies into the folder that is there now.
    struct stat after {};
    const bool same_folder = ::stat(dir.c_str(), &after) == 0 && after.st_dev == k.dev &&
                             after.st_ino == k.ino &&
                             std::filesystem::is_directory(dir / "plugin", ec);
    if (failed && same_folder && !k.plugin_failure_told) {
      k.plugin_failure_told = true;
      diag(*failed);
    }
  }
}

// Whether "state.json" holds the record as it stands now.
bool record_on_disk(Core& core) {
  const Result<std::string> bytes = serialize_persisted(store_snapshot(core));
  return bytes && read_whole_file(core.state_path, MAX_STATE_FILE) == *bytes;
}

void look() {
  Keeper& k = keeper();
  std::lock_guard hold(k.mutex);
  if (k.core)
    make_whole(k);
}

} // namespace

void take_data_folder(const std::filesystem::path& dir) {
  // Lives as long as the process: the lock goes with it, however it ends.
  data_folder().lock = std::make_unique<DataDirLock>(dir);
  DataDirLock* lock = data_folder().lock.get();
  switch (lock->state()) {
  case DataDirLock::State::HeldByOther:
    end_now(
        "Ein anderer lumatrellis läuft schon mit " + dir.string() +
        (lock->holder() > 0 ? " (Prozess " + std::to_string(lock->holder()) + ")" : std::string()) +
        "; dieser Start endet.");
  case DataDirLock::State::Unavailable:
    end_now("Der Datenordner " + dir.string() + " lässt sich nicht sperren (" + lock->error() +
            "); dieser Start endet.");
  case DataDirLock::State::Held:
    break;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && st.st_uid != ::geteuid())
    end_now("Der Datenordner " + dir.string() + " gehört einem anderen Konto; dieser Start endet.");
  // Temporary files of a host that ended in the middle of a write.
  for (const char* name : {"state.json", "port", "always", "host"})
    remove_leftover_temps(dir / name);
  set_claimed_data_dir(dir, lock);
}

void keep_data_folder_whole(std::shared_ptr<Core> core) {
  on_data_dir_lost([core](const std::string& line) { end_for_lost_folder(*core, line); });
  {
    Keeper& k = keeper();
    std::lock_guard hold(k.mutex);
    k.core = core;
    struct stat st {};
    if (::stat(core->data_dir.c_str(), &st) == 0) {
      k.dev = st.st_dev;
      k.ino = st.st_ino;
    }
    std::error_code ec;
    k.record_at_start =
        std::filesystem::exists(std::filesystem::symlink_status(core->state_path, ec));
  }
  // Lives as long as the process, like the host's other threads.
  data_folder().watch = std::make_unique<DataDirWatch>(
      core->data_dir, std::vector<std::string>{"state.json", "always", "port", "plugin", "host"},
      look);
  look(); // the folder may have gone since it was locked, before the watch began
}

void keep_plugin_copy(const std::filesystem::path& shipped_plugin) {
  {
    Keeper& k = keeper();
    std::lock_guard hold(k.mutex);
    k.shipped_plugin = shipped_plugin;
  }
  look(); // the folder may have gone while the hook-up ran
}

void leave_data_folder_whole(Core& core) {
  core.saver.flush();
  {
    Keeper& k = keeper();
    std::lock_guard hold(k.mutex);
    if (k.core)
      make_whole(k, true);
    k.core.reset(); // from now on the watch's looks do nothing
  }
  core.saver.flush();
}

} // namespace lt
