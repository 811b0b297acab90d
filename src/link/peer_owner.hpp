#pragma once
// Who owns the other end of a loopback connection.
//
// Linux keeps with every TCP socket the uid of the account that created it. The client's socket
// of a connection to us is the one whose local address is our peer and whose remote address is
// us. The kernel's socket diagnostics (base/socket_diag.hpp) look that one socket up directly;
// the tables /proc/net/tcp and /proc/net/tcp6 list every socket of the machine, so reading them
// costs milliseconds once thousands of sockets are open, and they are only the fallback.
#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

#include "base/tcp_table.hpp"

namespace lt {

// The uid of the socket in a /proc/net/tcp (`v6` false) or /proc/net/tcp6 (`v6` true) table
// whose local end is `peer` and whose remote end is `us`; none when the table has no such live
// socket (a TIME_WAIT entry belongs to nobody and is passed over).
std::optional<uid_t> socket_owner_in_table(std::string_view table, bool v6, Ipv4Endpoint peer,
                                           Ipv4Endpoint us);

// The same from /proc/net/tcp and /proc/net/tcp6.
std::optional<uid_t> socket_owner_by_tables(Ipv4Endpoint peer, Ipv4Endpoint us);

// The uid of the process that opened the other end of a loopback connection from `peer` to `us`:
// socket diagnostics, or the tables where those cannot be asked; none when neither knows it.
std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us);

} // namespace lt
