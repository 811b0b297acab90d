#include "trell/port_owner.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/tcp_table.hpp"

namespace lt::trell {

PortOwner port_owner_in_tables(std::string_view tcp, std::string_view tcp6, std::uint16_t port,
                               uid_t uid) {
  if (tcp.empty() && tcp6.empty())
    return PortOwner::Unknown;
  // A connection to 127.0.0.1:<port> reaches a listener on that address or on the wildcard, in
  // either table.
  const Ipv4Endpoint loopback{htonl(INADDR_LOOPBACK), port};
  const Ipv4Endpoint any{0, port};
  bool own = false, other = false;
  const auto look = [&](std::string_view table, bool v6) {
    for_each_tcp_row(table, [&](const TcpRow& row) {
      if (row.state != TCP_STATE_LISTEN || !(is_tcp_endpoint(row.local, v6, loopback) ||
                                             is_tcp_endpoint(row.local, v6, any)))
        return true;
      (row.uid == uid ? own : other) = true;
      return true;
    });
  };
  look(tcp, false);
  look(tcp6, true);
  if (other)
    return PortOwner::Other;
  return own ? PortOwner::Own : PortOwner::Nobody;
}

PortOwner loopback_port_owner(std::uint16_t port, uid_t uid) {
  return port_owner_in_tables(read_proc_text("/proc/net/tcp"), read_proc_text("/proc/net/tcp6"),
                              port, uid);
}

} // namespace lt::trell
