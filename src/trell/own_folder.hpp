#pragma once
// The folders `trell` writes in: the data folder and its session map. `trell` runs as whoever
// types it, root included (with `sudo -E` or `su` the HOME of another account stays), so it writes
// only in a folder that is this account's own: a real folder, not a link, owned by this account.
// Each folder is opened without following a link and checked through the open descriptor; what
// `trell` writes, reads back or removes in it goes through that descriptor, so nobody can swap a
// link in between.
#include <optional>
#include <string>

namespace lt::trell {

class OwnFolder {
public:
  enum class State {
    Own,          // a folder of this account, open
    Missing,      // nothing of that name
    Link,         // a symbolic link (never followed)
    OtherAccount, // a folder (or anything else) of another account
    NotAFolder,   // a file, a FIFO or the like of this account
    Unopenable,   // this account's, but it cannot be opened (permissions, a broken parent)
  };

  // `name` relative to the folder `at` (an fd, or AT_FDCWD for a path).
  static OwnFolder open(int at, const std::string& name);
  // The same, but a missing folder is made first (mode 0700) when `parent` is this account's.
  static OwnFolder open_or_make(const OwnFolder& parent, const std::string& name);

  OwnFolder(OwnFolder&& other) noexcept;
  OwnFolder& operator=(OwnFolder&&) = delete;
  OwnFolder(const OwnFolder&) = delete;
  ~OwnFolder();

  State state() const { return state_; }
  bool own() const { return state_ == State::Own; }
  // The open folder; -1 unless own().
  int fd() const { return fd_; }

private:
  OwnFolder(State state, int fd) : state_(state), fd_(fd) {}
  State state_;
  int fd_;
};

} // namespace lt::trell
