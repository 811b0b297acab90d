#include "base/data_dir_lock.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/app_dirs.hpp"
#include "base/diag.hpp"
#include "base/lock_holders.hpp"

namespace lt {
namespace {

// An account that holds a name but cannot be told.
constexpr uid_t UNKNOWN_ACCOUNT = static_cast<uid_t>(-1);
// A name found taken is looked at this often: its holder may have just let it go.
constexpr int NAME_TRIES = 3;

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

std::filesystem::path given_path(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path given = std::filesystem::absolute(dir, ec);
  if (ec)
    given = dir;
  return given.lexically_normal();
}

// Binds and listens on the abstract name; answers the socket, or -1 with errno set.
int listen_on(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays NUL: the abstract namespace.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  // Nobody is ever accepted: a connection only asks who listens (SO_PEERCRED).
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

} // namespace

std::vector<std::string> data_dir_lock_names(const std::filesystem::path& dir) {
  const std::filesystem::path given = given_path(dir);
  std::vector<std::string> names = {name_for(given)};
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(given, ec);
  if (!ec && resolved.lexically_normal() != given)
    names.push_back(name_for(resolved.lexically_normal()));
  return names;
}

DataDirLock::DataDirLock(const std::filesystem::path& dir) : dir_(given_path(dir)) {
  const auto fail = [this](State state, std::string error) {
    state_ = state;
    error_ = std::move(error);
    for (const int fd : names_)
      ::close(fd);
    names_.clear();
    if (folder_ >= 0)
      ::close(folder_);
    folder_ = -1;
  };
  for (const std::string& name : data_dir_lock_names(dir_)) {
    for (int attempt = 1;; ++attempt) {
      const int fd = listen_on(name);
      if (fd >= 0) {
        names_.push_back(fd);
        break;
      }
      if (errno != EADDRINUSE) {
        fail(State::Unavailable, std::strerror(errno));
        return;
      }
      const LockHolder holder = abstract_socket_holder(name);
      if (holder.known && holder.uid == ::geteuid()) {
        holder_ = holder.pid;
        fail(State::HeldByOther, {});
        return;
      }
      if (holder.known || attempt == NAME_TRIES) {
        pass_over(holder.known ? holder.uid : UNKNOWN_ACCOUNT, "name");
        break;
      }
    }
  }
  if (take_folder() == State::HeldByOther) {
    fail(State::HeldByOther, {});
    return;
  }
  state_ = State::Held;
}

DataDirLock::~DataDirLock() {
  for (const int fd : names_)
    ::close(fd);
  if (folder_ >= 0)
    ::close(folder_);
}

DataDirLock::State DataDirLock::hold_current_folder() {
  struct stat st {};
  if (::stat(dir_.c_str(), &st) != 0)
    return State::Held; // nothing to lock yet: whoever makes it locks it next
  if (folder_ >= 0 && st.st_dev == folder_dev_ && st.st_ino == folder_ino_)
    return State::Held;
  return take_folder();
}

DataDirLock::State DataDirLock::take_folder() {
  // Links followed: the folder that writes into the path reach.
  const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return State::Held; // missing, or closed to this account (the owner check tells)
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return State::Held; // another account's: never locked, never written (data_dir_claim.hpp)
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0 && errno == EWOULDBLOCK) {
    // Another account can hold it only on a folder that it could open before it was made 0700:
    // passed over. Any other holder, or one that cannot be told, is a host of this account.
    const std::vector<LockHolder> holders = flock_holders(st.st_dev, st.st_ino);
    bool others_only = !holders.empty();
    for (const LockHolder& h : holders)
      if (!h.known || h.uid == ::geteuid()) {
        others_only = false;
        if (h.pid > 0)
          holder_ = h.pid;
      }
    if (!others_only) {
      ::close(fd);
      return State::HeldByOther;
    }
    for (const LockHolder& h : holders)
      pass_over(h.uid, "folder");
  } else if (rc != 0 && !unlockable_told_) {
    unlockable_told_ = true;
    diag("Der Datenordner " + dir_.string() + " lässt sich nicht sperren (" + std::strerror(errno) +
         "); ein zweiter lumatrellis, der ihn auf einem anderen Weg erreicht (ein Bind-Mount, "
         "ein anderer Netz-Namensraum), wird nicht abgewiesen.");
  }
  if (folder_ >= 0)
    ::close(folder_);
  folder_ = fd;
  folder_dev_ = st.st_dev;
  folder_ino_ = st.st_ino;
  return State::Held;
}

void DataDirLock::pass_over(uid_t uid, const char* what) {
  passed_over_.insert(uid);
  if (!told_.insert(std::string(what) + ":" + std::to_string(uid)).second)
    return;
  const std::string account = uid == UNKNOWN_ACCOUNT ? std::string("Ein unbekanntes Konto")
                                                     : "Das Konto " + account_text(uid);
  if (std::strcmp(what, "name") == 0)
    diag(account + " belegt einen Namen, mit dem lumatrellis den Datenordner " + dir_.string() +
         " sperrt; er wird übergangen, es gilt die Sperre am Ordner selbst.");
  else
    diag(account + " hält eine Sperre am Datenordner " + dir_.string() +
         "; sie wird übergangen, es gelten die Namen der Sperre.");
}

} // namespace lt
