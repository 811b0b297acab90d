#include "trell/folder_path.hpp"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lt::trell {

namespace {

// As many links as the kernel follows on one path.
constexpr int MAX_LINKS = 40;
constexpr int DIR_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;

int retry_open(int at, const char* name, int flags) {
  int fd;
  while ((fd = ::openat(at, name, flags)) < 0 && errno == EINTR) {
  }
  return fd;
}

// The whole way in one call, refusing any link on it; -1 with errno set otherwise (ELOOP for a
// link, ENOSYS where the kernel has no openat2).
int open_without_links(const fs::path& folder) {
  open_how how{};
  how.flags = DIR_FLAGS;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd;
  while ((fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how)) < 0 &&
         errno == EINTR) {
  }
  return static_cast<int>(fd);
}

bool of_root_or_this_account(uid_t uid) {
  return uid == 0 || uid == ::geteuid();
}

ParentFolder failed(ParentFolder::Outcome outcome, int fd, fs::path link = {}) {
  if (fd >= 0)
    ::close(fd);
  return ParentFolder{outcome, -1, std::move(link)};
}

// The components of `path`, "." and empty ones left out.
void push_components(std::deque<std::string>& to, const fs::path& path) {
  std::deque<std::string> parts;
  for (const fs::path& part : path.relative_path())
    if (!part.empty() && part != ".")
      parts.push_back(part.string());
  to.insert(to.begin(), parts.begin(), parts.end());
}

// One folder at a time: each entry opened without following it; a link met is read and its
// target walked in its place, once link_kept_from_others allows it.
ParentFolder walk(const fs::path& folder) {
  const bool absolute = folder.is_absolute();
  int at = retry_open(AT_FDCWD, absolute ? "/" : ".", DIR_FLAGS);
  if (at < 0)
    return failed(ParentFolder::Outcome::Unopenable, -1);
  fs::path walked = absolute ? fs::path("/") : fs::path();
  std::deque<std::string> left;
  push_components(left, folder);
  int links = 0;
  while (!left.empty()) {
    const std::string name = std::move(left.front());
    left.pop_front();
    const int next = retry_open(at, name.c_str(), DIR_FLAGS | O_NOFOLLOW);
    if (next >= 0) {
      ::close(at);
      at = next;
      walked /= name;
      continue;
    }
    const int open_error = errno;
    struct stat entry {};
    if (::fstatat(at, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
      return failed(errno == ENOENT && open_error == ENOENT ? ParentFolder::Outcome::Missing
                                                            : ParentFolder::Outcome::Unopenable,
                    at);
    if (!S_ISLNK(entry.st_mode))
      return failed(ParentFolder::Outcome::Unopenable, at);
    struct stat holder {};
    if (::fstat(at, &holder) != 0)
      return failed(ParentFolder::Outcome::Unopenable, at);
    if (!link_kept_from_others(holder, entry))
      return failed(ParentFolder::Outcome::ForeignLink, at, walked / name);
    if (++links > MAX_LINKS)
      return failed(ParentFolder::Outcome::Unopenable, at);
    // No one but root and this account can change the link: what it says now is what it says.
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(at, name.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
      return failed(ParentFolder::Outcome::Unopenable, at);
    const fs::path to(std::string(target, static_cast<std::size_t>(n)));
    if (to.is_absolute()) {
      const int root = retry_open(AT_FDCWD, "/", DIR_FLAGS);
      ::close(at);
      if (root < 0)
        return failed(ParentFolder::Outcome::Unopenable, -1);
      at = root;
      walked = "/";
    }
    push_components(left, to);
  }
  return ParentFolder{ParentFolder::Outcome::Open, at, {}};
}

} // namespace

bool link_kept_from_others(const struct stat& folder, const struct stat& link) {
  if (!of_root_or_this_account(folder.st_uid))
    return false;
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
    return true;
  return (folder.st_mode & S_ISVTX) != 0 && of_root_or_this_account(link.st_uid);
}

ParentFolder open_parent_folder(const fs::path& path, WayTaken way) {
  fs::path folder = path.parent_path();
  if (folder.empty())
    folder = ".";
  if (way == WayTaken::Openat2First) {
    const int fd = open_without_links(folder);
    if (fd >= 0)
      return ParentFolder{ParentFolder::Outcome::Open, fd, {}};
    // ELOOP: a link on the way, to be looked at; ENOSYS: no openat2; anything else the walk
    // tells apart (missing, not a folder, no permission).
  }
  return walk(folder);
}

} // namespace lt::trell
