#pragma once
// One host per data folder: two hosts on one "state.json" would each save their own counts over
// the other's. The lock is the system's (flock on the folder itself), so it goes with the process
// however that ends, and no lock file is left behind.
#include <filesystem>
#include <string>

namespace lt {

class DataDirLock {
public:
  enum class State {
    Held,        // this process holds the folder
    HeldByOther, // another process holds it
    Unavailable, // the folder cannot be opened or locked here: the host runs without the lock
  };

  // Tries once, without waiting.
  explicit DataDirLock(const std::filesystem::path& dir);
  ~DataDirLock(); // lets the folder go
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  State state() const { return state_; }
  const std::string& error() const { return error_; } // Unavailable: why

private:
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::string error_;
};

} // namespace lt
