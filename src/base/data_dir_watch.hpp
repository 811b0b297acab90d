#pragma once
// A watch on the name of a data folder: the moment the folder is removed, moved away or replaced
// (or its parent folder is), `changed` runs, so that the host can make the folder again and lock
// it at once instead of at its next write, when a host started meanwhile could have taken it.
//
// The parent folder is watched (inotify), not the folder itself: the events about the name come
// there whatever happened to the folder, and a folder made again needs no new watch. `changed`
// may run for a change that turns out to be none (the folder the host made itself, say); it must
// be safe to run at any time.
#include <filesystem>
#include <functional>
#include <thread>

namespace lt {

class DataDirWatch {
public:
  // Starts the watch on a thread of its own; `changed` runs on that thread.
  DataDirWatch(std::filesystem::path dir, std::function<void()> changed);
  // Ends the thread (the host keeps its watch until the process ends).
  ~DataDirWatch();
  DataDirWatch(const DataDirWatch&) = delete;
  DataDirWatch& operator=(const DataDirWatch&) = delete;

private:
  void run(bool watching);
  // Watches the folder the parent's path leads to now; false when there is none to watch.
  bool watch_parent();

  const std::filesystem::path dir_;
  const std::function<void()> changed_;
  int inotify_ = -1;
  int wake_ = -1; // an eventfd: the destructor's word to end
  int parent_watch_ = -1;
  std::thread thread_; // last: starts once everything above is set
};

} // namespace lt
