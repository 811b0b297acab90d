#include "trell/port_owner.hpp"

#include <chrono>
#include <thread>

#include "base/tcp_table.hpp"

namespace lt::trell {

namespace {
// A connection still in the listener's queue is asked about again until the listener takes it,
// which a host does within microseconds. One that leaves it there this long is too busy to answer
// a hook anyway.
constexpr std::chrono::milliseconds UNFINISHED_LIMIT{100};
constexpr std::chrono::microseconds UNFINISHED_PAUSE{250};
} // namespace

PortOwner connection_owner(Ipv4Endpoint own_end, Ipv4Endpoint far_end, uid_t uid) {
  const auto give_up = std::chrono::steady_clock::now() + UNFINISHED_LIMIT;
  while (std::chrono::steady_clock::now() < give_up) {
    const SocketLookup far = tcp_socket_facing_anyhow(own_end, far_end);
    switch (far.kind) {
    case SocketLookup::Kind::Found:
      return far.uid == uid ? PortOwner::Own : PortOwner::Other;
    case SocketLookup::Kind::Absent: // gone, or closed by whoever took it
      return PortOwner::Nobody;
    case SocketLookup::Kind::Unavailable:
      return PortOwner::Unknown;
    case SocketLookup::Kind::Unfinished:
      // The listener's account, where the kernel names it, is the answer already. Root's is
      // what older kernels name for every connection in a queue, so that one waits for the
      // listener to take the connection, as a half-open handshake (which names none) does.
      if (far.uid != 0)
        return far.uid == uid ? PortOwner::Own : PortOwner::Other;
      std::this_thread::sleep_for(UNFINISHED_PAUSE);
      break;
    }
  }
  return PortOwner::Nobody;
}

} // namespace lt::trell
