#pragma once
// Closes a file descriptor when the scope that opened it ends, whichever way it ends. `trell`
// builds with this header too.
#include <unistd.h>

namespace lt {

class FdCloser {
public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

private:
  int fd_;
};

} // namespace lt
