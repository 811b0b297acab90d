#pragma once
// One host per data folder: two hosts on one "state.json" would each save their own counts over
// the other's.
//
// The lock has two parts, each covering what the other cannot:
//
// - A file lock (flock) on the folder itself. The kernel keeps it with the folder, so it holds
//   for every path that leads there (a link, a bind mount, another mount namespace) and in every
//   network namespace, and no other account can take it: it needs the folder open, and the
//   folder is this account's, 0700. It sits on one folder, though: a folder removed, moved away
//   or swapped takes it along, and the one made anew under the name is free until the holder
//   locks it again (hold_current_folder, before each write and whenever the folder is made
//   whole).
// - Names in the kernel's abstract socket namespace made from the folder's path (as given, made
//   absolute, and with its links resolved): listening stream sockets that no file-system object
//   carries, so nothing done to the folder or its parent frees them. They cover the moment a
//   folder is made anew, for every host in the same network namespace that reaches the folder
//   by one of these paths. Any account may bind any such name, so a name another account holds
//   is passed over (one line says so): the folder's own lock then holds alone.
//
// A process that finds the lock taken can tell who holds it: a name's holder answers a connection
// with its process id and account, a folder's lock is listed in /proc/locks with its process.
// Everything is close-on-exec: a child process that outlived the host would otherwise keep it.
#include <filesystem>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lt {

class DataDirLock {
public:
  enum class State {
    Held,        // this process holds the folder
    HeldByOther, // another process of this account holds it (holder() says which)
    Unavailable, // the lock cannot be taken here (error() says why)
  };

  // Tries once, without waiting. A folder that is missing (or not this account's) is not locked
  // yet: hold_current_folder locks it once it is there.
  explicit DataDirLock(const std::filesystem::path& dir);
  ~DataDirLock(); // lets the folder go
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  State state() const { return state_; }
  const std::string& error() const { return error_; } // Unavailable: why
  // HeldByOther: the other process's id; 0 when it cannot be told.
  pid_t holder() const { return holder_; }
  // The accounts whose names or folder locks were passed over.
  const std::set<uid_t>& passed_over() const { return passed_over_; }

  // Locks the folder the path leads to now, when it is not the one already locked (a folder made
  // anew, or another one swapped in). Held: it is this process's (or it is missing: nothing to
  // lock yet); HeldByOther: another process of this account took it first. Not thread-safe: the
  // caller runs one at a time.
  State hold_current_folder();

private:
  // Locks the folder at dir_ (the open descriptor replaces the one held before).
  State take_folder();
  // Says once per account that its lock is passed over.
  void pass_over(uid_t uid, const char* what);

  std::filesystem::path dir_;
  std::vector<int> names_;
  int folder_ = -1; // the folder locked, or passed over (its lock another account's)
  dev_t folder_dev_ = 0;
  ino_t folder_ino_ = 0;
  bool unlockable_told_ = false;
  State state_ = State::Unavailable;
  std::string error_;
  pid_t holder_ = 0;
  std::set<uid_t> passed_over_;
  std::set<std::string> told_; // what was passed over, and whose, said once each
};

// The abstract socket names (without the leading NUL) that lock `dir`: one per distinct path.
std::vector<std::string> data_dir_lock_names(const std::filesystem::path& dir);

} // namespace lt
