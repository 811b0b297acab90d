/*
 * Finds who holds a lock that another process took. For an abstract Unix socket name it first
 * connects to the name and reads the peer's credentials, giving process and account; failing that,
 * it dumps the kernel's Unix socket diagnostics and matches the name, giving the account only. For
 * a flock it scans /proc/locks for held FLOCK entries on the device and inode, reading each
 * holder's effective uid from /proc.
 */
#include "base/lock_holders.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/fd_closer.hpp"
#include "base/socket_diag.hpp"

namespace lt {
namespace {

// The account of process `pid` (its effective uid); none when the process is gone.
bool process_uid(pid_t pid, uid_t& uid) {
  // The "Uid:" line lists the real, effective, saved and filesystem uids, and the second is taken.
  // A gone process leaves the stream unopened, so nothing is read and false is returned.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0)
      continue;
    std::istringstream fields(line.substr(4));
    unsigned long real = 0, effective = 0;
    if (fields >> real >> effective) {
      uid = static_cast<uid_t>(effective);
      return true;
    }
  }
  return false;
}

// SO_PEERCRED of a connection to the listening socket `name`: its process and account as they
// were when it began to listen. Without blocking: a full backlog answers nothing.
LockHolder listening_holder(const std::string& name) {
  LockHolder holder;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return holder;
  const FdCloser closer(fd);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a NUL byte, which zero-initialisation already left in
  // sun_path[0]. The length covers that NUL plus the name, with no terminator: for "abc" it is
  // offsetof(sun_path) + 4.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  // The socket is non-blocking, so a listener with a full backlog fails here at once and the
  // caller falls back to diagnostics.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
    return holder;
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
    return holder;
  holder.known = true;
  holder.uid = cred.uid;
  holder.pid = cred.pid;
  return holder;
}

// The account that made the stream socket bound to `name`, from the kernel's Unix socket
// diagnostics (every socket of this network namespace, with its name and owner).
LockHolder diagnosed_holder(const std::string& name) {
  LockHolder holder;
  const int fd = open_sock_diag();
  if (fd < 0)
    return holder;
  const FdCloser closer(fd);
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_UNIX;
  // All states are asked for, so a socket that is bound but does not listen is listed too.
  ask.request.udiag_states = ~0u;
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  if (::send(fd, &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask))
    return holder;
  // The kernel reports an abstract name with its leading NUL, so the compared text includes it.
  const std::string wanted = std::string(1, '\0') + name;
  alignas(nlmsghdr) char buffer[32768];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return holder;
    // One recv may hold several messages of the dump; reading goes on until NLMSG_DONE, an error
    // message, or a failed or timed-out recv.
    auto left = static_cast<unsigned int>(n);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR)
        return holder;
      const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
      if (socket->udiag_type != SOCK_STREAM)
        continue;
      auto attributes_left =
          static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
      bool named = false;
      LockHolder found;
      for (auto* attribute = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(socket) + 1);
           RTA_OK(attribute, attributes_left); attribute = RTA_NEXT(attribute, attributes_left)) {
        const std::size_t size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == UNIX_DIAG_NAME)
          named = std::string(static_cast<const char*>(RTA_DATA(attribute)), size) == wanted;
        else if (attribute->rta_type == UNIX_DIAG_UID && size >= sizeof(std::uint32_t)) {
          std::uint32_t uid = 0;
          std::memcpy(&uid, RTA_DATA(attribute), sizeof uid);
          found.known = true;
          found.uid = uid;
        }
      }
      // A socket counts only when its name matched and a uid attribute was reported.
      if (named && found.known)
        return found;
    }
  }
}

} // namespace

LockHolder abstract_socket_holder(const std::string& name) {
  LockHolder holder = listening_holder(name);
  if (!holder.known)
    holder = diagnosed_holder(name);
  return holder;
}

std::vector<LockHolder> flock_holders(dev_t dev, ino_t ino) {
  // A line: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiting lock has "->" after the
  // number.
  std::vector<LockHolder> holders;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, file;
    // A waiting lock has "->" where the kind would be, so it is skipped, as are POSIX and OFD
    // locks.
    if (!(fields >> number >> kind) || kind == "->" || kind != "FLOCK" ||
        !(fields >> advisory >> mode >> pid >> file))
      continue;
    unsigned int major_no = 0, minor_no = 0;
    unsigned long long inode = 0;
    // The device is hex major:minor and the inode decimal: "08:01:5678" gives major 8, minor 1,
    // inode 5678.
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major_no, &minor_no, &inode) != 3 ||
        major_no != major(dev) || minor_no != minor(dev) || inode != ino)
      continue;
    LockHolder holder;
    holder.pid = static_cast<pid_t>(std::atol(pid.c_str()));
    // A holder whose pid is 0 or whose uid cannot be read is still listed, marked unknown with pid
    // 0.
    holder.known = holder.pid > 0 && process_uid(holder.pid, holder.uid);
    if (!holder.known)
      holder.pid = 0;
    holders.push_back(holder);
  }
  return holders;
}

std::string account_text(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // Success with a null result means the uid has no entry, so only the number is returned.
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return std::string(found->pw_name) + " (" + std::to_string(uid) + ")";
  return std::to_string(uid);
}

} // namespace lt
