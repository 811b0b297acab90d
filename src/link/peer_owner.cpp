#include "link/peer_owner.hpp"

#include <cerrno>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <string>
#include <unistd.h>

namespace lt {

std::optional<uid_t> socket_owner_in_table(std::string_view table, bool v6, Ipv4Endpoint peer,
                                           Ipv4Endpoint us) {
  std::optional<uid_t> owner;
  for_each_tcp_row(table, [&](const TcpRow& row) {
    if (row.state == TCP_STATE_TIME_WAIT || !is_tcp_endpoint(row.local, v6, peer) ||
        !is_tcp_endpoint(row.remote, v6, us))
      return true;
    owner = row.uid;
    return false;
  });
  return owner;
}

std::optional<uid_t> socket_owner_by_diag(Ipv4Endpoint peer, Ipv4Endpoint us) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0)
    return std::nullopt;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  const timeval limit{0, 200 * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  // One exact lookup of the socket whose own end is `peer` and whose other end is `us`.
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
  ask.req.id.idiag_sport = htons(peer.port);
  ask.req.id.idiag_dport = htons(us.port);
  ask.req.id.idiag_src[0] = peer.address;
  ask.req.id.idiag_dst[0] = us.address;
  ask.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof ask))
    return std::nullopt;

  alignas(nlmsghdr) char buf[8192];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0)
    return std::nullopt;
  auto* head = reinterpret_cast<nlmsghdr*>(buf);
  auto len = static_cast<unsigned int>(n);
  if (!NLMSG_OK(head, len) || head->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      head->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return std::nullopt;
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(head));
  if (found->idiag_state == TCP_TIME_WAIT || ntohs(found->id.idiag_sport) != peer.port ||
      ntohs(found->id.idiag_dport) != us.port)
    return std::nullopt;
  return static_cast<uid_t>(found->idiag_uid);
}

std::optional<uid_t> socket_owner_by_tables(Ipv4Endpoint peer, Ipv4Endpoint us) {
  if (auto uid = socket_owner_in_table(read_proc_text("/proc/net/tcp"), false, peer, us))
    return uid;
  return socket_owner_in_table(read_proc_text("/proc/net/tcp6"), true, peer, us);
}

std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us) {
  if (auto uid = socket_owner_by_diag(peer, us))
    return uid;
  return socket_owner_by_tables(peer, us);
}

} // namespace lt
