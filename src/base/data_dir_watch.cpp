#include "base/data_dir_watch.hpp"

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
// Without a parent folder to watch (it is gone and cannot be made), look again this often.
constexpr int RETRY_MS = 1000;

} // namespace

DataDirWatch::DataDirWatch(std::filesystem::path dir, std::function<void()> changed)
    : dir_(std::move(dir)), changed_(std::move(changed)),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (inotify_ < 0 || wake_ < 0) {
    // The folder is still checked before every write; only the watch between writes is missing.
    diag("Der Datenordner " + dir_.string() + " lässt sich nicht beobachten (" +
         std::strerror(errno) + ").");
    return;
  }
  // Before this returns: a folder that goes right afterwards is seen.
  const bool watching = watch_parent();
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

bool DataDirWatch::watch_parent() {
  const std::filesystem::path parent = dir_.parent_path();
  const int watch = ::inotify_add_watch(inotify_, parent.c_str(), PARENT_EVENTS);
  if (watch < 0)
    return false;
  // A parent made anew is another folder: the old one's watch tells nothing more.
  if (parent_watch_ >= 0 && parent_watch_ != watch)
    ::inotify_rm_watch(inotify_, parent_watch_);
  parent_watch_ = watch;
  return true;
}

void DataDirWatch::run(bool watching) {
  const std::string name = dir_.filename().string();
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, watching ? -1 : RETRY_MS);
    if (ready < 0 && errno != EINTR)
      return;
    if (fds[0].revents != 0)
      return;
    bool concerned = !watching; // without a watch, every wake is a look
    for (;;) {
      const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
      if (n <= 0)
        break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // The name itself, the parent moved or removed, or events lost: the folder may be gone.
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) ||
            (event->len > 0 && name == event->name))
          concerned = true;
      }
    }
    if (!concerned)
      continue;
    changed_();
    watching = watch_parent();
  }
}

} // namespace lt
