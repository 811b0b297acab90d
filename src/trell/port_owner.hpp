#pragma once
// Who listens on the host's port. The file "port" may be stale (the host crashed, or ended by a
// signal), and then any program of any account may have taken the port since. `trell` sends
// session ids and acts on answers, so it talks only to a listener of its own account.
#include <cstdint>
#include <string_view>
#include <sys/types.h>

namespace lt::trell {

enum class PortOwner {
  Own,     // every listener that takes connections to 127.0.0.1:<port> belongs to `uid`
  Other,   // at least one belongs to another account
  Nobody,  // nothing listens there
  Unknown, // the kernel's socket tables cannot be read
};

// From the texts of /proc/net/tcp and /proc/net/tcp6.
PortOwner port_owner_in_tables(std::string_view tcp, std::string_view tcp6, std::uint16_t port,
                               uid_t uid);

// From this machine's tables.
PortOwner loopback_port_owner(std::uint16_t port, uid_t uid);

} // namespace lt::trell
