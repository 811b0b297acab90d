#include "link/peer_owner.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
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

namespace {

constexpr std::string_view TIME_WAIT = "06";

std::optional<std::uint32_t> hex_word(std::string_view text) {
  if (text.empty() || text.size() > 8)
    return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else
      return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// The kernel prints an address as its 32-bit words exactly as they lie in memory (so 127.0.0.1
// reads 0100007F on a little-endian machine), and the port in host order. Comparing the words
// with `s_addr` therefore needs no byte swapping on any machine.
bool is_endpoint(std::string_view field, bool v6, Ipv4Endpoint want) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos)
    return false;
  const auto port = hex_word(field.substr(colon + 1));
  if (!port || *port != want.port)
    return false;
  const std::string_view address = field.substr(0, colon);
  if (!v6) {
    const auto word = hex_word(address);
    return word && *word == want.address;
  }
  if (address.size() != 32)
    return false;
  const std::array<std::uint32_t, 4> mapped = {0, 0, htonl(0xFFFF), want.address};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto word = hex_word(address.substr(i * 8, 8));
    if (!word || *word != mapped[i])
      return false;
  }
  return true;
}

// The white-space separated fields of one line.
template <std::size_t N>
std::size_t split_fields(std::string_view line, std::array<std::string_view, N>& out) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < N) {
    while (i < line.size() && line[i] == ' ')
      ++i;
    if (i >= line.size())
      break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ')
      ++i;
    out[count++] = line.substr(start, i - start);
  }
  return count;
}

std::string read_proc_file(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return text;
}

} // namespace

std::optional<uid_t> socket_owner_in_table(std::string_view table, bool v6, Ipv4Endpoint peer,
                                           Ipv4Endpoint us) {
  // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ..."
  enum { SLOT, LOCAL, REMOTE, STATE, QUEUES, TIMER, RETRANSMITS, UID, FIELDS };
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    std::array<std::string_view, FIELDS> f;
    if (split_fields(line, f) != FIELDS || f[STATE] == TIME_WAIT)
      continue;
    if (!is_endpoint(f[LOCAL], v6, peer) || !is_endpoint(f[REMOTE], v6, us))
      continue;
    uid_t uid = 0;
    for (const char c : f[UID]) {
      if (c < '0' || c > '9')
        return std::nullopt;
      uid = uid * 10 + static_cast<uid_t>(c - '0');
    }
    return f[UID].empty() ? std::nullopt : std::optional<uid_t>(uid);
  }
  return std::nullopt;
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
  if (auto uid = socket_owner_in_table(read_proc_file("/proc/net/tcp"), false, peer, us))
    return uid;
  return socket_owner_in_table(read_proc_file("/proc/net/tcp6"), true, peer, us);
}

std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us) {
  if (auto uid = socket_owner_by_diag(peer, us))
    return uid;
  return socket_owner_by_tables(peer, us);
}

} // namespace lt
