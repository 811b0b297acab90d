#pragma once
// The kernel's tables of TCP sockets, /proc/net/tcp (IPv4) and /proc/net/tcp6 (IPv6, where a
// dual-stack socket that talks to 127.0.0.1 shows as ::ffff:127.0.0.1): one row per socket with
// its two ends, its state, the uid of the account that created it and the inode of the socket
// file that holds it (0 where no process does). Reading them costs time in
// proportion to every socket of the machine: the host and `trell` read them only when the socket
// diagnostics (socket_diag.hpp) answer Unavailable, which a kernel without TCP diagnostics makes
// them do for every lookup. `trell` builds this file too, so it uses nothing but the C++ and
// POSIX libraries.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/socket_diag.hpp"

namespace lt {

// The two ends of one socket: its local and its remote end.
struct SocketEnds {
  Ipv4Endpoint local, remote;
};

// An end as a table prints it ("0100007F:BACF"; in tcp6 32 hex digits and the port) as an IPv4
// endpoint; in tcp6 (`v6`) only the IPv4-mapped form ::ffff:a.b.c.d is one, and :: (all zeros),
// the wildcard, is address 0. None for anything else.
std::optional<Ipv4Endpoint> tcp_endpoint(std::string_view field, bool v6);

// The whole text of a file under /proc; empty when it cannot be read.
std::string read_proc_text(const char* path);

// Each socket of `wanted` in the texts of /proc/net/tcp and /proc/net/tcp6, in the order asked:
// what the first row with its two ends that a process holds or will be handed says
// (socket_holder: an owner's uid, or a connection still in its listener's queue), Absent when no
// row does. A row the kernel would not print (a field that is not a number) says nothing.
std::vector<SocketLookup> sockets_in_tables(std::string_view tcp, std::string_view tcp6,
                                            const std::vector<SocketEnds>& wanted);

// The same from one read of /proc/net/tcp and /proc/net/tcp6, however many sockets are asked
// for: Unavailable for each when neither table can be read.
std::vector<SocketLookup> tcp_sockets_in_tables(const std::vector<SocketEnds>& wanted);
SocketLookup tcp_socket_in_tables(Ipv4Endpoint local, Ipv4Endpoint remote);

// The socket at the far end of a connection that this process holds (own → far): from the
// kernel's socket diagnostics (tcp_socket_facing), or, where the kernel has none for TCP, from the
// tables, at a cost that grows with every socket of the machine.
SocketLookup tcp_socket_facing_anyhow(Ipv4Endpoint own, Ipv4Endpoint far);

} // namespace lt
