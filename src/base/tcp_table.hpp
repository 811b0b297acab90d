#pragma once
// The kernel's tables of TCP sockets, /proc/net/tcp (IPv4) and /proc/net/tcp6 (IPv6, where a
// dual-stack socket that talks to 127.0.0.1 shows as ::ffff:127.0.0.1): one row per socket with
// its two ends, its state and the uid of the account that created it. Reading them costs time in
// proportion to every socket of the machine: the host and `trell` read them only when the socket
// diagnostics (socket_diag.hpp) answer Unavailable, which a kernel without TCP diagnostics makes
// them do for every lookup. `trell` builds this file too, so it uses nothing but the C++ and
// POSIX libraries.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/socket_diag.hpp"

namespace lt {

// The state of a TIME_WAIT remnant as the tables print it.
inline constexpr std::string_view TCP_STATE_TIME_WAIT = "06";

struct TcpRow {
  std::string_view local, remote; // "0100007F:BACF", or 32 hex digits and the port in tcp6
  std::string_view state;         // "01" established, "0A" listening, ...
  std::optional<uid_t> uid;       // none when the field is not a number
};

// Calls `visit` for each row of a table, in order, until it answers false; the heading and
// lines too short to be a row are passed over.
void for_each_tcp_row(std::string_view table, const std::function<bool(const TcpRow&)>& visit);

// Whether an end printed in a table is `want`; in tcp6 (`v6`) only its IPv4-mapped form
// ::ffff:a.b.c.d is. The address 0 is the wildcard 0.0.0.0, which tcp6 prints as :: (all zeros).
bool is_tcp_endpoint(std::string_view field, bool v6, Ipv4Endpoint want);

// The whole text of a file under /proc; empty when it cannot be read.
std::string read_proc_text(const char* path);

// The uid of the socket in a /proc/net/tcp (`v6` false) or /proc/net/tcp6 (`v6` true) table
// whose local end is `local` and whose remote end is `remote`; none when the table has no such
// live socket (a TIME_WAIT entry belongs to nobody and is passed over). A half-open handshake is
// listed with the uid of its listener.
std::optional<uid_t> socket_owner_in_table(std::string_view table, bool v6, Ipv4Endpoint local,
                                           Ipv4Endpoint remote);

// The socket with these ends from /proc/net/tcp and /proc/net/tcp6: Found with its uid, Absent
// when neither lists it live, Unavailable when neither can be read.
SocketLookup tcp_socket_in_tables(Ipv4Endpoint local, Ipv4Endpoint remote);

// The socket at the far end of a connection that this process holds (own → far): from the
// kernel's socket diagnostics (tcp_socket_facing), or, where the kernel has none for TCP, from the
// tables, at a cost that grows with every socket of the machine.
SocketLookup tcp_socket_facing_anyhow(Ipv4Endpoint own, Ipv4Endpoint far);

} // namespace lt
