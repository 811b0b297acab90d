// The store's life in memory and on disk: snapshots, changes, the atomic save, the day roll-over.
#include "domain/store.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/child_process.hpp"
#include "base/diag.hpp"
#include "base/utf8.hpp"
#include "domain/core.hpp"

namespace lt {
namespace {

// Every save of the process goes through this lock, from opening the temporary file until the
// rename is on disk: two threads saving at once would otherwise write into the same
// "state.json.tmp". It is never held together with a lock of Core.
std::mutex save_mutex;
// Per state file, the number of the newest change written to it (guarded by save_mutex).
std::map<std::filesystem::path, std::uint64_t> newest_written;
// Numbers for the changes, taken under the store lock so that they follow the changes' order.
std::atomic<std::uint64_t> change_counter{0};

std::string errno_text(const char* what) {
  return std::string(what) + ": " + strerror(errno);
}

Status write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return Error{errno_text("write")};
    }
    done += static_cast<std::size_t>(n);
  }
  return ok_status();
}

Status sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR)
      return Error{errno_text("fsync")};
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

// Writes, syncs and closes the temporary file.
Status write_temp(const std::filesystem::path& tmp, const std::string& bytes) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return Error{errno_text("open")};
  Status s = write_all(fd, bytes);
  if (s.ok())
    s = sync_fd(fd);
  if (::close(fd) != 0 && s.ok() && errno != EINTR)
    s = Error{errno_text("close")};
  return s;
}

} // namespace

Persisted default_persisted() {
  Persisted p;
  p.day = today_string();
  return p;
}

namespace {

// Per state file, whether its last save failed (guarded by save_mutex).
std::map<std::filesystem::path, bool> failing;

// Writes `bytes` with save_mutex held.
Status write_locked(const std::filesystem::path& state_path, const std::string& bytes,
                    std::optional<std::uint64_t> change) {
  if (change) {
    auto newest = newest_written.find(state_path);
    if (newest != newest_written.end() && newest->second > *change)
      return ok_status(); // the file already holds a later record
  }
  std::filesystem::path tmp = state_path;
  tmp += ".tmp";
  Status s = write_temp(tmp, bytes);
  if (!s) {
    ::unlink(tmp.c_str());
    return s;
  }
  if (::rename(tmp.c_str(), state_path.c_str()) != 0)
    return Error{errno_text("rename")};
  if (change)
    newest_written[state_path] = *change;
  const std::filesystem::path dir = state_path.parent_path();
  sync_directory(dir.empty() ? "." : dir);
  return ok_status();
}

// The save behind write_state_file and save_persisted. With `report`, the first failure after a
// working save and the first working save after failures each give one line on standard error,
// written under save_mutex so that the lines come in the order of the saves.
Status save_file(const std::filesystem::path& state_path, const Persisted& p,
                 std::optional<std::uint64_t> change, bool report) {
  Status s = ok_status();
  std::filesystem::path dir = state_path.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir.empty() ? "." : dir, ec);
  Result<std::string> bytes = std::string();
  if (ec)
    s = Error{"create directory: " + ec.message()};
  else if (bytes = serialize_persisted(p); !bytes)
    s = Error{bytes.error()};

  std::lock_guard lock(save_mutex);
  if (s)
    s = write_locked(state_path, *bytes, change);
  if (report) {
    bool& failed_before = failing[state_path];
    if (!s && !failed_before)
      diag(state_path.string() + " ließ sich nicht speichern (" + s.error() +
           "); die Daten bleiben im Speicher, gespeichert wird wieder bei der nächsten Änderung "
           "und beim Beenden.");
    else if (s && failed_before)
      diag(state_path.string() + " wird wieder gespeichert.");
    failed_before = !s;
  }
  return s;
}

} // namespace

Status write_state_file(const std::filesystem::path& state_path, const Persisted& p,
                        std::optional<std::uint64_t> change) {
  return save_file(state_path, p, change, false);
}

void save_persisted(const Core& core, const Persisted& p, std::optional<std::uint64_t> change) {
  (void)save_file(core.state_path, p, change, true);
}

void save_again_if_failing(Core& core) {
  {
    std::lock_guard lock(save_mutex);
    if (!failing[core.state_path])
      return;
  }
  Persisted copy;
  std::uint64_t number = 0;
  {
    auto store = core.store.lock();
    copy = *store;
    number = ++change_counter;
  }
  save_persisted(core, copy, number);
}

Persisted store_snapshot(Core& core) {
  return *core.store.lock();
}

std::string today_string_from(const char* program) {
  // The exit status says nothing the output does not: only what the program printed counts.
  ChildMessage ran = run_to_end(program, {"+%F"});
  std::string day = ran ? trim_unicode_space(utf8_lossy(ran->out)) : std::string();
  return day.empty() ? "0000-00-00" : day;
}

std::string today_string() {
  return today_string_from("/bin/date");
}

void roll_over_day(Persisted& p, const std::string& today) {
  if (p.day == today)
    return;
  p.day = today;
  p.turns_today = 0;
  p.opened_today = 0;
  p.longest_turn_sec = 0;
  p.shortest_turn_sec = 0;
}

void roll_over_day(Persisted& p) {
  roll_over_day(p, today_string());
}

void change_store(Core& core, const std::function<void(Persisted&)>& change) {
  Persisted copy;
  std::uint64_t number = 0;
  {
    auto store = core.store.lock();
    roll_over_day(*store);
    change(*store);
    copy = *store;
    number = ++change_counter;
  }
  save_persisted(core, copy, number);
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

void write_always_marker(const std::filesystem::path& data_dir, bool on) {
  std::filesystem::path marker = data_dir / "always";
  if (!on) {
    ::unlink(marker.c_str());
    return;
  }
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return;
  (void)write_all(fd, "1");
  ::close(fd);
}

} // namespace lt
