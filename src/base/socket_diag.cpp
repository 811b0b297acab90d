#include "base/socket_diag.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "base/fd_closer.hpp"

namespace lt {

namespace {

// Whether the kernel serves TCP diagnostics, as far as this process has found out: Served once it
// answered a lookup with a socket ("no such socket" then means just that), Unserved once it did
// not know this process's own end of a connection either (every lookup is then Unavailable).
enum class Diagnostics { Unknown, Served, Unserved };
std::atomic<Diagnostics> tcp_diagnostics{Diagnostics::Unknown};

// One lookup. ENOENT is Absent here: the kernel knows no such socket, or, without TCP
// diagnostics, knows none at all (tcp_socket_facing tells the two apart). Any other error leaves
// the question open.
SocketLookup tcp_socket_by_ends(Ipv4Endpoint local, Ipv4Endpoint remote) {
  SocketLookup answer;
  const int fd = open_sock_diag();
  if (fd < 0)
    return answer;
  const FdCloser closer(fd);

  struct {
    nlmsghdr head;
    inet_diag_req_v2 req;
  } ask{};
  ask.head.nlmsg_len = sizeof ask;
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST;
  ask.req.sdiag_family = AF_INET;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0u;
  ask.req.id.idiag_sport = htons(local.port);
  ask.req.id.idiag_dport = htons(remote.port);
  ask.req.id.idiag_src[0] = local.address;
  ask.req.id.idiag_dst[0] = remote.address;
  ask.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof ask))
    return answer;

  alignas(nlmsghdr) char buf[8192];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) < 0 && errno == EINTR) {
  }
  if (n <= 0)
    return answer;
  auto* head = reinterpret_cast<nlmsghdr*>(buf);
  auto len = static_cast<unsigned int>(n);
  if (!NLMSG_OK(head, len))
    return answer;
  if (head->nlmsg_type == NLMSG_ERROR) {
    if (head->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) &&
        static_cast<const nlmsgerr*>(NLMSG_DATA(head))->error == -ENOENT)
      answer.kind = SocketLookup::Kind::Absent;
    return answer;
  }
  if (head->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      head->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return answer;
  tcp_diagnostics.store(Diagnostics::Served, std::memory_order_relaxed);
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(head));
  // Where no socket has both ends, the lookup answers the listener on the local end instead: its
  // other end (port 0) tells it apart.
  answer.kind = SocketLookup::Kind::Absent;
  if (ntohs(found->id.idiag_sport) != local.port || ntohs(found->id.idiag_dport) != remote.port)
    return answer;
  // A half-open handshake and a remnant are listed with inode 0 like any socket no process holds.
  return socket_holder(found->idiag_state, found->idiag_inode,
                       static_cast<uid_t>(found->idiag_uid));
}

} // namespace

int open_sock_diag() {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0)
    return -1;
  const timeval limit{0, 200 * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

SocketLookup socket_holder(unsigned state, std::uint64_t inode, uid_t uid) {
  SocketLookup answer;
  answer.kind = SocketLookup::Kind::Absent;
  if (state == TCP_TIME_WAIT)
    return answer;
  if (inode != 0) {
    answer.kind = SocketLookup::Kind::Found;
    answer.uid = uid;
    return answer;
  }
  switch (state) {
  case TCP_SYN_RECV:
  case TCP_ESTABLISHED:
  case TCP_CLOSE_WAIT: // the client has sent its FIN already
    answer.kind = SocketLookup::Kind::Unfinished;
    answer.uid = uid;
    return answer;
  default: // closed by its owner
    return answer;
  }
}

SocketLookup tcp_socket_facing(Ipv4Endpoint own, Ipv4Endpoint far) {
  if (tcp_diagnostics.load(std::memory_order_relaxed) == Diagnostics::Unserved)
    return SocketLookup{};
  const SocketLookup answer = tcp_socket_by_ends(far, own);
  if (answer.kind != SocketLookup::Kind::Absent ||
      tcp_diagnostics.load(std::memory_order_relaxed) == Diagnostics::Served)
    return answer;
  // "No such socket", before the kernel has shown that it can find one at all: our own end of
  // the connection must be there (for the host, at least its listener on that end answers).
  // When the kernel does not know it either, it cannot be asked, now or later.
  const SocketLookup ours = tcp_socket_by_ends(own, far);
  if (tcp_diagnostics.load(std::memory_order_relaxed) == Diagnostics::Served)
    return answer;
  if (ours.kind == SocketLookup::Kind::Absent)
    tcp_diagnostics.store(Diagnostics::Unserved, std::memory_order_relaxed);
  return SocketLookup{};
}

} // namespace lt
