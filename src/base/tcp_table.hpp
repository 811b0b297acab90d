#pragma once
// The kernel's tables of TCP sockets, /proc/net/tcp (IPv4) and /proc/net/tcp6 (IPv6, where a
// dual-stack socket that talks to 127.0.0.1 shows as ::ffff:127.0.0.1): one row per socket with
// its two ends, its state and the uid of the account that created it. Reading them costs time in
// proportion to every socket of the machine: they are the host's fallback where the socket
// diagnostics (socket_diag.hpp) cannot be asked.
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

} // namespace lt
