#include "base/data_dir_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/private_files.hpp"

namespace lt {

DataDirLock::DataDirLock(std::filesystem::path dir) : dir_(std::move(dir)) {
  take();
}

DataDirLock::~DataDirLock() {
  let_go();
}

void DataDirLock::let_go() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

void DataDirLock::take() {
  state_ = State::Unavailable;
  error_.clear();
  // Close-on-exec: a child process that outlived the host would otherwise keep the folder locked.
  fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    const int open_error = errno;
    struct stat st {};
    if (::stat(dir_.c_str(), &st) == 0 && st.st_uid != ::geteuid())
      state_ = State::OwnedByOther; // and closed to this account
    else
      error_ = std::strerror(open_error);
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = std::strerror(errno);
    let_go();
    return;
  }
  if (st.st_uid != ::geteuid()) {
    state_ = State::OwnedByOther;
    let_go();
    return;
  }
  int rc;
  while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    state_ = State::Held;
    return;
  }
  if (errno == EWOULDBLOCK)
    state_ = State::HeldByOther;
  else
    error_ = std::strerror(errno);
  let_go();
}

bool DataDirLock::holds_current_folder() const {
  if (state_ != State::Held || fd_ < 0)
    return false;
  struct stat held {}, named {};
  if (::fstat(fd_, &held) != 0 || ::stat(dir_.c_str(), &named) != 0)
    return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

DataDirLock::State DataDirLock::take_again() {
  let_go();
  (void)create_private_dir(dir_); // a failure shows in the lock's own state
  take();
  return state_;
}

} // namespace lt
