#include "trell/port_owner.hpp"

#include <chrono>
#include <thread>

#include "base/tcp_table.hpp"

namespace lt::trell {

namespace {
// A connection the listener's backlog holds back answers only its half-open handshake. A host
// that leaves it there this long is too busy to answer a hook anyway.
constexpr int UNFINISHED_TRIES = 50;
constexpr std::chrono::milliseconds UNFINISHED_PAUSE{2};
} // namespace

PortOwner connection_owner(Ipv4Endpoint own_end, Ipv4Endpoint far_end, uid_t uid) {
  for (int i = 0; i < UNFINISHED_TRIES; ++i) {
    // Without TCP diagnostics the tables list the far end too (a half-open handshake with its
    // listener's uid).
    const SocketLookup far = tcp_socket_facing_anyhow(own_end, far_end);
    switch (far.kind) {
    case SocketLookup::Kind::Found:
      return far.uid == uid ? PortOwner::Own : PortOwner::Other;
    case SocketLookup::Kind::Absent:
      return PortOwner::Nobody;
    case SocketLookup::Kind::Unavailable:
      return PortOwner::Unknown;
    case SocketLookup::Kind::Unfinished:
      std::this_thread::sleep_for(UNFINISHED_PAUSE);
      break;
    }
  }
  return PortOwner::Nobody;
}

} // namespace lt::trell
