#include "link/peer_owner.hpp"

#include "base/socket_diag.hpp"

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

std::optional<uid_t> socket_owner_by_tables(Ipv4Endpoint peer, Ipv4Endpoint us) {
  if (auto uid = socket_owner_in_table(read_proc_text("/proc/net/tcp"), false, peer, us))
    return uid;
  return socket_owner_in_table(read_proc_text("/proc/net/tcp6"), true, peer, us);
}

std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us) {
  const SocketLookup found = tcp_socket_by_ends(peer, us);
  if (found.kind == SocketLookup::Kind::Found)
    return found.uid;
  if (found.kind == SocketLookup::Kind::Unavailable)
    return socket_owner_by_tables(peer, us);
  return std::nullopt; // the kernel knows no such client: the tables would not either
}

} // namespace lt
