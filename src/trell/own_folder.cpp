#include "trell/own_folder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lt::trell {

namespace {

constexpr mode_t PRIVATE_DIR = 0700;

// What is at `name` when it could not be opened as a folder: looked at without following it.
OwnFolder::State what_is_there(int at, const std::string& name, int open_error) {
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT && open_error == ENOENT ? OwnFolder::State::Missing
                                                   : OwnFolder::State::Unopenable;
  if (S_ISLNK(st.st_mode))
    return OwnFolder::State::Link;
  if (st.st_uid != ::geteuid())
    return OwnFolder::State::OtherAccount;
  return S_ISDIR(st.st_mode) ? OwnFolder::State::Unopenable : OwnFolder::State::NotAFolder;
}

} // namespace

OwnFolder OwnFolder::open(int at, const std::string& name) {
  int fd;
  while ((fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
  }
  if (fd < 0)
    return OwnFolder(what_is_there(at, name, errno), -1);
  // What was opened counts, not what the name leads to by now.
  struct stat st {};
  State state = State::Own;
  if (::fstat(fd, &st) != 0)
    state = State::Unopenable;
  else if (st.st_uid != ::geteuid())
    state = State::OtherAccount;
  if (state != State::Own) {
    ::close(fd);
    fd = -1;
  }
  return OwnFolder(state, fd);
}

OwnFolder OwnFolder::open_path(const std::filesystem::path& path, WayTaken way) {
  const ParentFolder parent = open_parent_folder(path, way);
  switch (parent.outcome) {
  case ParentFolder::Outcome::Open: {
    OwnFolder folder = open(parent.fd, path.filename().string());
    ::close(parent.fd);
    return folder;
  }
  case ParentFolder::Outcome::Missing:
    return OwnFolder(State::Missing, -1);
  case ParentFolder::Outcome::ForeignLink:
    return OwnFolder(State::ForeignLink, -1, parent.link);
  case ParentFolder::Outcome::Unopenable:
    break;
  }
  return OwnFolder(State::Unopenable, -1);
}

OwnFolder OwnFolder::open_or_make(const OwnFolder& parent, const std::string& name) {
  if (!parent.own())
    return OwnFolder(State::Unopenable, -1);
  OwnFolder folder = open(parent.fd(), name);
  if (folder.state() != State::Missing)
    return folder;
  // The mode is narrowed by the umask only; a folder someone made meanwhile is looked at anew.
  if (::mkdirat(parent.fd(), name.c_str(), PRIVATE_DIR) != 0 && errno != EEXIST)
    return folder;
  return open(parent.fd(), name);
}

OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : state_(other.state_), fd_(other.fd_), link_(std::move(other.link_)) {
  other.fd_ = -1;
}

OwnFolder::~OwnFolder() {
  if (fd_ >= 0)
    ::close(fd_);
}

} // namespace lt::trell
