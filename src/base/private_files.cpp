#include "base/private_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fd_closer.hpp"

namespace lt {
namespace {

constexpr mode_t PRIVATE_DIR = 0700;
constexpr mode_t PRIVATE_FILE = 0600;
// Names tried before giving up: a clash of 64 random bits means someone keeps planting names.
constexpr int NAME_TRIES = 8;

Error errno_error(const char* what, int error = errno) {
  return Error{std::string(what) + ": " + std::strerror(error)};
}

std::string random_suffix() {
  unsigned char bytes[8] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    // No random source: the time and the process still make a name nobody has yet, and O_EXCL
    // refuses one that someone made.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                                   (static_cast<unsigned long long>(::getpid()) << 32);
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
  }
  char text[2 * sizeof bytes + 1];
  for (std::size_t i = 0; i < sizeof bytes; ++i)
    std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

Status write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno_error("write");
    }
    done += static_cast<std::size_t>(n);
  }
  return ok_status();
}

Status sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR)
      return errno_error("fsync");
  }
  return ok_status();
}

Status set_mode(int fd, std::filesystem::perms mode) {
  const auto bits = static_cast<mode_t>(mode & std::filesystem::perms::mask);
  while (::fchmod(fd, bits) != 0) {
    if (errno != EINTR)
      return errno_error("chmod");
  }
  return ok_status();
}

// Writes (and syncs) `bytes` into the open temporary file, gives it `mode` and closes it.
Status fill(int fd, std::string_view bytes, Durability durability,
            std::optional<std::filesystem::perms> mode) {
  Status s = write_all(fd, bytes);
  if (s && durability == Durability::Synced)
    s = sync_fd(fd);
  if (s && mode)
    s = set_mode(fd, *mode);
  if (::close(fd) != 0 && s && errno != EINTR)
    s = errno_error("close");
  return s;
}

} // namespace

Status create_private_dir(const std::filesystem::path& dir) {
  if (dir.empty())
    return ok_status();
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode) ? ok_status() : Error{"mkdir: " + dir.string() + ": " +
                                                     std::strerror(ENOTDIR)};
  const std::filesystem::path parent = dir.parent_path();
  if (parent != dir) {
    if (Status up = create_private_dir(parent); !up)
      return up;
  }
  if (::mkdir(dir.c_str(), PRIVATE_DIR) != 0 && errno != EEXIST)
    return errno_error(("mkdir: " + dir.string()).c_str());
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Error{"mkdir: " + dir.string() + ": " + std::strerror(ENOTDIR)};
  return ok_status();
}

namespace {

// Both forms of replace_private_file: `path` relative to `dir_fd` (AT_FDCWD: to the working
// folder, or absolute).
Status replace_at(int dir_fd, const std::string& path, std::string_view bytes,
                  Durability durability, std::optional<std::filesystem::perms> mode) {
  std::string temp;
  int fd = -1;
  for (int i = 0; i < NAME_TRIES && fd < 0; ++i) {
    temp = path + std::string(TEMP_MARK) + random_suffix();
    fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  PRIVATE_FILE);
    if (fd < 0 && errno != EEXIST)
      return errno_error("open");
  }
  if (fd < 0)
    return errno_error("open", EEXIST);
  // The mode above is narrowed by the umask only, never widened: a 0600 file stays 0600 unless
  // the caller names its mode.
  Status s = fill(fd, bytes, durability, mode);
  if (s && ::renameat(dir_fd, temp.c_str(), dir_fd, path.c_str()) != 0)
    s = errno_error("rename");
  if (!s)
    ::unlinkat(dir_fd, temp.c_str(), 0);
  return s;
}

} // namespace

Status replace_private_file(const std::filesystem::path& path, std::string_view bytes,
                            Durability durability, std::optional<std::filesystem::perms> mode) {
  return replace_at(AT_FDCWD, path.string(), bytes, durability, mode);
}

Status replace_private_file_at(int dir_fd, const std::string& name, std::string_view bytes,
                               Durability durability) {
  return replace_at(dir_fd, name, bytes, durability, std::nullopt);
}

FileRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  FileRead got;
  const auto failed = [&got](FileRead::Outcome outcome, int error = 0) {
    got.outcome = outcome;
    got.error = error;
    got.bytes.clear();
    return got;
  };
  // Looked at before the open too, so that no device is ever opened (opening some has effects).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return failed(errno == ENOENT ? FileRead::Outcome::Missing : FileRead::Outcome::Failed, errno);
  if (!S_ISREG(st.st_mode))
    return failed(FileRead::Outcome::NotAFile);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return failed(errno == ENOENT ? FileRead::Outcome::Missing : FileRead::Outcome::Failed, errno);
  const FdCloser closer(fd);
  // What was opened is what counts: the name may lead elsewhere since the look above.
  if (::fstat(fd, &st) != 0)
    return failed(FileRead::Outcome::Failed, errno);
  if (!S_ISREG(st.st_mode))
    return failed(FileRead::Outcome::NotAFile);
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes)
    return failed(FileRead::Outcome::TooLarge);
  got.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    // One byte past the bound tells a file that grew beyond it since the fstat.
    const std::size_t room = max_bytes - std::min(got.bytes.size(), max_bytes) + 1;
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, room));
    if (n > 0) {
      got.bytes.append(buf, static_cast<std::size_t>(n));
      if (got.bytes.size() > max_bytes)
        return failed(FileRead::Outcome::TooLarge);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return failed(FileRead::Outcome::Failed, errno);
    got.outcome = FileRead::Outcome::Read;
    return got;
  }
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::size_t max_bytes) {
  FileRead got = read_regular_file(path, max_bytes);
  if (got.outcome != FileRead::Outcome::Read)
    return std::nullopt;
  return std::move(got.bytes);
}

void remove_leftover_temps(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + std::string(TEMP_MARK);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.starts_with(prefix))
      ::unlink(it->path().c_str()); // the entry itself, never what a link points at
  }
}

} // namespace lt
