#pragma once
// Who took `trell`'s connection to the host's port. The file "port" may be stale (the host
// crashed, or ended by a signal), and then any program of any account may have taken the port
// since. `trell` sends session ids and acts on answers, so it talks only to a listener of its own
// account.
//
// Asked once the connection stands: the socket the kernel made for the other end belongs to the
// listener that took the connection, whichever one that was; a listener that cannot reach this
// connection (one bound to IPv6 only, say) plays no part. The kernel's socket diagnostics tell it
// in one lookup; where the kernel has none for TCP, the tables under /proc/net do.
#include <sys/types.h>

#include "base/socket_diag.hpp"

namespace lt::trell {

enum class PortOwner {
  Own,     // the listener that took the connection belongs to `uid`
  Other,   // it belongs to another account
  Nobody,  // the connection is gone, closed by whoever took it, or never left the listener's
           // queue
  Unknown, // neither the socket diagnostics nor the tables can be asked
};

// The owner of the far end of the standing connection from `own_end` to `far_end`.
PortOwner connection_owner(Ipv4Endpoint own_end, Ipv4Endpoint far_end, uid_t uid);

} // namespace lt::trell
