#pragma once
// One host per data folder: two hosts on one "state.json" would each save their own counts over
// the other's. The lock is the system's (flock on the folder itself), so it goes with the process
// however that ends, and no lock file is left behind.
//
// The lock sits on the folder, not on its name: a folder removed (or renamed) while the host runs
// takes the lock with it, and a new folder under the same name is free. holds_current_folder()
// tells whether the name still leads to the locked folder, and take_again() locks the one it
// leads to now.
//
// A folder that another account owns is never taken: whoever owns it could plant links in it
// that this process would write through.
#include <filesystem>
#include <string>

namespace lt {

class DataDirLock {
public:
  enum class State {
    Held,         // this process holds the folder
    HeldByOther,  // another process holds it
    OwnedByOther, // it belongs to another account
    Unavailable,  // the folder cannot be opened or locked here: the host runs without the lock
  };

  // Tries once, without waiting.
  explicit DataDirLock(std::filesystem::path dir);
  ~DataDirLock(); // lets the folder go
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  State state() const { return state_; }
  const std::string& error() const { return error_; } // Unavailable: why
  const std::filesystem::path& dir() const { return dir_; }

  // Held, and the folder's path still leads to the folder that is locked.
  bool holds_current_folder() const;

  // Lets the locked folder go and tries once to lock the folder the path leads to now, creating
  // it (mode 0700) when it is missing. Answers the new state.
  State take_again();

private:
  void take();
  void let_go();

  std::filesystem::path dir_;
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::string error_;
};

} // namespace lt
