#pragma once
// Who owns the other end of a loopback connection.
//
// Linux keeps with every TCP socket the uid of the account that created it. The client's socket
// of a connection to us is the one whose local address is our peer and whose remote address is
// us. The kernel's socket diagnostics (base/socket_diag.hpp) look that one socket up directly;
// where the kernel has none for TCP, the tables /proc/net/tcp and /proc/net/tcp6
// (base/tcp_table.hpp) tell it, at a cost of milliseconds once thousands of sockets are open. The
// tables are therefore read on a thread of their own, and one read answers every question that
// waits for it: however many connections arrive at once, the asker's thread never reads them, and
// they are read once per batch, not once per connection.
#include <functional>
#include <optional>
#include <sys/types.h>

#include "base/socket_diag.hpp"

namespace lt {

// Called with the uid of the process that holds the other end; none when no process holds it
// (nobody there, or a socket already closed by its owner) or it cannot be told.
using PeerOwnerDone = std::function<void(std::optional<uid_t>)>;

// Asks who owns the other end of a loopback connection from `peer` to `us`. Where the socket
// diagnostics answer, `done` runs at once on the calling thread; else on the tables' thread,
// after a read of the tables that began once the question was asked. `done` must be quick.
void ask_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us, PeerOwnerDone done);

// The same, waiting for the answer on the calling thread.
std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us);

} // namespace lt
