#pragma once
// The folders `trell` writes in: the data folder and its session map. `trell` runs as whoever
// types it, root included (with `sudo -E` or `su` the HOME of another account stays), so it writes
// only in a folder that is this account's own: a real folder, not a link, owned by this account,
// reached without a link that another account can change (folder_path.hpp).
// Each folder is opened without following a link and checked through the open descriptor; what
// `trell` writes, reads back or removes in it goes through that descriptor, so nobody can swap a
// link in between.
#include <filesystem>
#include <optional>
#include <string>

#include "trell/folder_path.hpp"

namespace lt::trell {

class OwnFolder {
public:
  enum class State {
    Own,          // a folder of this account, open
    Missing,      // nothing of that name
    Link,         // a symbolic link (never followed)
    ForeignLink,  // on the way to it, a link that another account can change: link() names it
    OtherAccount, // a folder (or anything else) of another account
    NotAFolder,   // a file, a FIFO or the like of this account
    Unopenable,   // this account's, but it cannot be opened (permissions, a broken parent)
  };

  // `name` relative to the folder `at` (an fd, or AT_FDCWD for a path). Links on the way to
  // `name`'s last entry are followed as the kernel follows them: for a path use open_path.
  static OwnFolder open(int at, const std::string& name);
  // The folder at `path`, its way taken as open_parent_folder takes it.
  static OwnFolder open_path(const std::filesystem::path& path,
                             WayTaken way = WayTaken::Openat2First);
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
  // The link of ForeignLink; empty otherwise.
  const std::filesystem::path& link() const { return link_; }

private:
  OwnFolder(State state, int fd, std::filesystem::path link = {})
      : state_(state), fd_(fd), link_(std::move(link)) {}
  State state_;
  int fd_;
  std::filesystem::path link_;
};

} // namespace lt::trell
