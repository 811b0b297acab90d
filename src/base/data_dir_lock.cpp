#include "base/data_dir_lock.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/app_dirs.hpp"

namespace lt {
namespace {

// FNV-1a over the path's bytes: the name must fit sockaddr_un whatever the path's length, and
// stay the same for every build of the host.
std::uint64_t path_hash(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string name_for(const std::filesystem::path& path) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(path_hash(path.string())));
  return std::string(APP_IDENTIFIER) + "/data-folder/" + hex;
}

} // namespace

std::vector<std::string> data_dir_lock_names(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path given = std::filesystem::absolute(dir, ec);
  if (ec)
    given = dir;
  given = given.lexically_normal();
  std::vector<std::string> names = {name_for(given)};
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(given, ec);
  if (!ec && resolved.lexically_normal() != given)
    names.push_back(name_for(resolved.lexically_normal()));
  return names;
}

DataDirLock::DataDirLock(const std::filesystem::path& dir) {
  for (const std::string& name : data_dir_lock_names(dir)) {
    // Close-on-exec: a child process that outlived the host would otherwise keep the folder.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error_ = std::strerror(errno);
      break;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the abstract namespace.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      const int bind_error = errno;
      ::close(fd);
      if (bind_error == EADDRINUSE) {
        state_ = State::HeldByOther;
        error_.clear();
      } else {
        error_ = std::strerror(bind_error);
      }
      break;
    }
    sockets_.push_back(fd);
  }
  if (error_.empty() && state_ != State::HeldByOther) {
    state_ = State::Held;
    return;
  }
  if (state_ != State::HeldByOther)
    state_ = State::Unavailable;
  for (const int fd : sockets_)
    ::close(fd);
  sockets_.clear();
}

DataDirLock::~DataDirLock() {
  for (const int fd : sockets_)
    ::close(fd);
}

} // namespace lt
