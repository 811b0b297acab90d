#include "base/data_dir_watch.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

#include "base/diag.hpp"

namespace lt {
namespace {

constexpr std::uint32_t PARENT_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// In the folder: an entry that goes, or that something else takes the place of by a rename onto
// its name (IN_MOVED_TO: "port" written by another process). The host's own replacements arrive
// the same way and bring a look that finds nothing to do.
constexpr std::uint32_t DIR_EVENTS = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
// After a change, the look waits until no event has come for this long: after the folder itself
// went, or after only a file in it did; and all in all about this long at most.
constexpr int FOLDER_SETTLE_MS = 10;
constexpr int ENTRY_SETTLE_MS = 100;
constexpr int MAX_SETTLE_MS = 400;
// Without a parent folder to watch (it is gone and cannot be made), look again this often.
constexpr int RETRY_MS = 1000;

} // namespace

DataDirWatch::DataDirWatch(std::filesystem::path dir, std::vector<std::string> entries,
                           std::function<void()> changed)
    : dir_(std::move(dir)), entries_(std::move(entries)), changed_(std::move(changed)),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (inotify_ < 0 || wake_ < 0) {
    // The lock still keeps other hosts away; only what is put back between writes is missing.
    diag("Der Datenordner " + dir_.string() + " lässt sich nicht beobachten (" +
         std::strerror(errno) + ").");
    return;
  }
  // Before this returns: a folder that goes right afterwards is seen.
  const bool watching = watch_folders();
  try {
    thread_ = std::thread([this, watching] { run(watching); });
  } catch (const std::system_error& e) {
    fatal_check(std::string("the data folder's watch cannot be started: ") + e.what());
  }
}

DataDirWatch::~DataDirWatch() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
  }
  for (int fd : {inotify_, wake_})
    if (fd >= 0)
      ::close(fd);
}

bool DataDirWatch::watch_folders() {
  // A folder made anew is another folder: the old one's watch tells nothing more.
  const auto follow = [this](const std::filesystem::path& path, std::uint32_t events, int& slot) {
    const int watch = ::inotify_add_watch(inotify_, path.c_str(), events);
    if (slot >= 0 && slot != watch)
      ::inotify_rm_watch(inotify_, slot);
    slot = watch;
    return watch >= 0;
  };
  (void)follow(dir_, DIR_EVENTS, dir_watch_);
  return follow(dir_.parent_path(), PARENT_EVENTS, parent_watch_);
}

DataDirWatch::Concern DataDirWatch::concerns(int watch, std::uint32_t mask,
                                             const char* name) const {
  // Events lost, or a watched folder moved or removed: anything may be gone.
  if (mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
    return Concern::Folder;
  if (name == nullptr)
    return Concern::None;
  if (watch == parent_watch_)
    return dir_.filename() == name ? Concern::Folder : Concern::None;
  if (watch == dir_watch_ && std::find(entries_.begin(), entries_.end(), name) != entries_.end())
    return Concern::Entry;
  return Concern::None;
}

void DataDirWatch::run(bool watching) {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, watching ? -1 : RETRY_MS);
    if (ready < 0 && errno != EINTR)
      return;
    if (fds[0].revents != 0)
      return;
    // Without a watch, every wake is a look.
    Concern concern = watching ? Concern::None : Concern::Folder;
    const auto read_events = [&] {
      for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0)
          return;
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          concern = std::max(concern,
                             concerns(event->wd, event->mask, event->len > 0 ? event->name : nullptr));
        }
      }
    };
    read_events();
    if (concern == Concern::None)
      continue;
    // A removal of the whole folder (rm -rf) takes its files one by one, the large ones in the
    // plugin copy among them, and the folder itself last: the look waits until it is through, so
    // that the folder is not made whole under its feet. Once the folder itself went, a short
    // quiet is enough.
    for (int waited = 0; waited < MAX_SETTLE_MS;) {
      const int quiet = concern == Concern::Folder ? FOLDER_SETTLE_MS : ENTRY_SETTLE_MS;
      pollfd more[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
      if (::poll(more, 2, quiet) <= 0)
        break;
      if (more[0].revents != 0)
        return;
      waited += quiet;
      read_events();
    }
    changed_();
    watching = watch_folders();
  }
}

} // namespace lt
