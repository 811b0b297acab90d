#pragma once
// Who owns the other end of a loopback connection.
//
// Linux keeps with every TCP socket the uid of the account that created it. The client's socket
// of a connection to us is the one whose local address is our peer and whose remote address is
// us. The kernel's socket diagnostics (base/socket_diag.hpp) look that one socket up directly;
// where the kernel has none for TCP, the tables /proc/net/tcp and /proc/net/tcp6
// (base/tcp_table.hpp) tell it, at a cost of milliseconds once thousands of sockets are open.
#include <optional>
#include <sys/types.h>

#include "base/socket_diag.hpp"

namespace lt {

// The uid of the process that opened the other end of a loopback connection from `peer` to `us`:
// socket diagnostics, or the tables where those cannot be asked; none when neither knows it.
std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us);

} // namespace lt
