// The store's life in memory and on disk: snapshots, changes, the atomic save, the day roll-over.
#include "domain/store.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/data_dir_claim.hpp"
#include "base/diag.hpp"
#include "base/private_files.hpp"
#include "domain/core.hpp"

namespace lt {
namespace {

// Every save of the process goes through this lock, from the check of the data folder until the
// rename is on disk, so saves reach the file in the order of their changes. It is never held
// together with a lock of Core; the data folder's guard is taken inside it (lock order:
// app/data_folder.hpp).
std::mutex save_mutex;
// Per state file, the number of the newest change written to it (guarded by save_mutex).
std::map<std::filesystem::path, std::uint64_t> newest_written;
// Numbers for the changes, taken under the store lock so that they follow the changes' order.
std::atomic<std::uint64_t> change_counter{0};

Status sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR)
      return Error{std::string("fsync: ") + strerror(errno)};
  }
  return ok_status();
}

// The rename is only durable once the directory entry is on disk.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  (void)sync_fd(fd);
  ::close(fd);
}

} // namespace

Persisted default_persisted() {
  Persisted p;
  p.day = today_string();
  return p;
}

namespace {

// The number of the newest change made on this thread.
thread_local std::uint64_t newest_on_this_thread = 0;

// Writes `bytes` with save_mutex held.
Status write_locked(const std::filesystem::path& state_path, const std::string& bytes,
                    std::optional<std::uint64_t> change) {
  if (change) {
    auto newest = newest_written.find(state_path);
    if (newest != newest_written.end() && newest->second > *change)
      return ok_status(); // the file already holds a later record
  }
  Status s = replace_private_file(state_path, bytes, Durability::Synced);
  if (!s)
    return s;
  if (change)
    newest_written[state_path] = *change;
  const std::filesystem::path dir = state_path.parent_path();
  sync_directory(dir.empty() ? "." : dir);
  return ok_status();
}

} // namespace

Status write_state_file(const std::filesystem::path& state_path, const Persisted& p,
                        std::optional<std::uint64_t> change) {
  const std::filesystem::path dir = state_path.parent_path();
  if (Status made = create_private_dir(dir); !made)
    return Error{"create directory: " + made.error()};
  Result<std::string> bytes = serialize_persisted(p);
  if (!bytes)
    return Error{bytes.error()};
  std::lock_guard lock(save_mutex);
  if (const DirClaim claim = claim_data_dir(dir); !claim.may_write())
    return Error{claim.why};
  return write_locked(state_path, *bytes, change);
}

void save_store_again(Core& core) {
  Persisted copy;
  std::uint64_t number = 0;
  {
    auto store = core.store.lock();
    copy = *store;
    number = ++change_counter;
  }
  core.saver.save(number, std::move(copy));
}

void save_again_if_failing(Core& core) {
  if (core.saver.failing())
    save_store_again(core);
  core.saver.flush();
  // The process ends now: what the failing saves missed is lost, and the user is told.
  if (const std::string failure = core.saver.failure(); !failure.empty())
    diag(core.state_path.string() + " ließ sich auch beim Beenden nicht speichern (" + failure +
         "); die Änderungen seit der letzten gelungenen Speicherung sind verloren.");
}

std::uint64_t newest_change_on_this_thread() {
  return newest_on_this_thread;
}

std::uint64_t newest_change() {
  return change_counter.load();
}

Persisted store_snapshot(Core& core) {
  return *core.store.lock();
}

std::string local_date(std::time_t t) {
  std::tm local{};
  char text[64] = "";
  if (localtime_r(&t, &local) == nullptr ||
      std::strftime(text, sizeof text, "%F", &local) == 0)
    return {};
  return text;
}

namespace {
// tzset replaces the C library's zone while another thread may be reading it: one at a time. A
// leaf lock: nothing else is taken while it is held.
std::mutex zone_mutex;
} // namespace

void refresh_zone() {
  std::lock_guard lock(zone_mutex);
  tzset();
}

std::string today_in_zone() {
  std::lock_guard lock(zone_mutex);
  const std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1))
    return {};
  return local_date(now); // localtime_r uses the zone tzset loaded and reads no file
}

std::string today_string() {
  refresh_zone();
  return today_in_zone();
}

void roll_over_day(Persisted& p, const std::string& today) {
  // No date to be had: the counters stay with the day they were counted on.
  if (today.empty() || p.day == today)
    return;
  p.day = today;
  p.turns_today = 0;
  p.opened_today = 0;
  p.longest_turn_sec = 0;
  p.shortest_turn_sec = 0;
}

void change_store(Core& core, const std::function<void(Persisted&)>& change) {
  // The zone file is read (when it changed) before the lock, which readers wait on. The date
  // itself is read under the lock: the changes then see the dates in their own order, and a change
  // that was held up past midnight cannot roll the record back to the day before.
  refresh_zone();
  Persisted copy;
  std::uint64_t number = 0;
  {
    auto store = core.store.lock();
    roll_over_day(*store, core.today());
    change(*store);
    copy = *store;
    number = ++change_counter;
  }
  newest_on_this_thread = number;
  core.saver.save(number, std::move(copy));
}

void commit_pending_size(Core& core) {
  std::optional<PendingSize> pending;
  {
    auto slot = core.pending_size.lock();
    pending.swap(*slot);
  }
  if (!pending)
    return;
  change_store(core, [&](Persisted& p) {
    p.width = pending->width;
    p.height = pending->height;
  });
}

} // namespace lt
