#pragma once
// One host per data folder: two hosts on one "state.json" would each save their own counts over
// the other's.
//
// The lock is a name, not a file: a Unix socket bound in the kernel's abstract namespace under a
// name made from the folder's path. No file-system object carries it, so nothing done to the
// folder, to its parent or to any file (a removal, a move, a swap with another folder) can free
// it or hand it to a second process; it goes with the process however that ends, and nothing is
// left behind. A lock file would not do: removed with the folder or its parent, it leaves the
// holder locking a file that no path leads to, and a host that starts before the holder has made
// it again locks a new one.
//
// Two names are taken: the folder's path as given (made absolute) and the path with its links
// resolved, so that a host that reaches the same folder through another path is refused as well,
// and so is one that comes after a link in the path was changed.
//
// The abstract namespace belongs to the network namespace: a host in another one (a container
// with a network of its own) does not see this lock.
#include <filesystem>
#include <string>
#include <vector>

namespace lt {

class DataDirLock {
public:
  enum class State {
    Held,        // this process holds the folder
    HeldByOther, // another process holds it
    Unavailable, // the lock cannot be taken here (error() says why)
  };

  // Tries once, without waiting.
  explicit DataDirLock(const std::filesystem::path& dir);
  ~DataDirLock(); // lets the folder go
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  State state() const { return state_; }
  const std::string& error() const { return error_; } // Unavailable: why

private:
  std::vector<int> sockets_;
  State state_ = State::Unavailable;
  std::string error_;
};

// The abstract socket names (without the leading NUL) that lock `dir`: one per distinct path.
std::vector<std::string> data_dir_lock_names(const std::filesystem::path& dir);

} // namespace lt
