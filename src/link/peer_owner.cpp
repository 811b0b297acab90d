#include "link/peer_owner.hpp"

#include "base/tcp_table.hpp"

namespace lt {

std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us) {
  const SocketLookup found = tcp_socket_facing_anyhow(us, peer);
  if (found.kind == SocketLookup::Kind::Found)
    return found.uid;
  return std::nullopt; // no such client (or one that nobody can name)
}

} // namespace lt
