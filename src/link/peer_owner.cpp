#include "link/peer_owner.hpp"

#include "base/tcp_table.hpp"

namespace lt {

std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us) {
  SocketLookup found = tcp_socket_facing(us, peer);
  if (found.kind == SocketLookup::Kind::Unavailable)
    found = tcp_socket_in_tables(peer, us);
  if (found.kind == SocketLookup::Kind::Found)
    return found.uid;
  return std::nullopt; // no such client (or one that nobody can name)
}

} // namespace lt
