#pragma once
// A watch on a data folder: the moment the folder is removed, moved away or replaced (or its
// parent folder is), or one of the named entries in it is removed, moved away or replaced by a
// rename, `changed` runs, so that the host can put back at once what it keeps there.
//
// `changed` runs once the events have settled (a removal of the whole folder takes its files one
// by one), at most about half a second after the first.
//
// The parent folder is watched (inotify) for the folder's name: the events about the name come
// there whatever happened to the folder. The folder itself is watched for its entries; after
// each `changed` the watch follows the folder the path leads to then. `changed` may run for a
// change that turns out to be none (a file the host wrote itself, say); it must be safe to run
// at any time.
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lt {

class DataDirWatch {
public:
  // Starts the watch on a thread of its own; `changed` runs on that thread.
  DataDirWatch(std::filesystem::path dir, std::vector<std::string> entries,
               std::function<void()> changed);
  // Ends the thread (the host keeps its watch until the process ends).
  ~DataDirWatch();
  DataDirWatch(const DataDirWatch&) = delete;
  DataDirWatch& operator=(const DataDirWatch&) = delete;

private:
  void run(bool watching);
  // Watches the folders the paths lead to now; false when there is no parent to watch.
  bool watch_folders();
  // What one event read from the watch concerns: nothing of ours, a named entry, or the folder.
  enum class Concern { None, Entry, Folder };
  Concern concerns(int watch, std::uint32_t mask, const char* name) const;

  const std::filesystem::path dir_;
  const std::vector<std::string> entries_;
  const std::function<void()> changed_;
  int inotify_ = -1;
  int wake_ = -1; // an eventfd: the destructor's word to end
  int parent_watch_ = -1;
  int dir_watch_ = -1;
  std::thread thread_; // last: starts once everything above is set
};

} // namespace lt
