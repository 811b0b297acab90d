#pragma once
// One TCP socket of this machine, looked up by its two ends in the kernel's socket diagnostics
// (sock_diag over netlink). The kernel keeps with every socket the uid of the account that made
// it; a socket that accept() hands out (or will hand out) carries the uid of its listener. One
// exact lookup costs the same however many sockets the machine holds, unlike reading the
// tables under /proc/net, which list all of them. `trell` builds this file too, so it uses
// nothing but the C++ and POSIX libraries.
#include <cstdint>
#include <sys/types.h>

namespace lt {

// An IPv4 address as the system keeps it (network byte order, `in_addr::s_addr`) and a port in
// host byte order.
struct Ipv4Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

struct SocketLookup {
  enum class Kind {
    Found,       // a process holds the socket: `uid` made it (or, for an accepted one, its
                 // listener)
    Unfinished,  // no process holds it yet: a half-open handshake, or a connection waiting in its
                 // listener's queue to be accepted
    Absent,      // no socket has these ends that a process holds or will be handed: none at all,
                 // or only what is left of one its owner has closed
    Unavailable, // the kernel cannot be asked here
  };
  Kind kind = Kind::Unavailable;
  // Found: the owner's account. Unfinished: its listener's account where the kernel names it, 0
  // where it does not (older kernels name root for every socket no process holds).
  uid_t uid = 0;
};

// What the kernel's listing of one socket (in its socket diagnostics or in the tables under
// /proc/net) says of its owner, from its TCP state (TCP_ESTABLISHED ...), the inode of the socket
// file that holds it and the uid it is listed with.
//
// A socket that no process holds has inode 0. Once its owner has closed it, what is left
// (FIN_WAIT1 to LAST_ACK, and TIME_WAIT) belongs to nobody, whatever uid it is listed with: a
// remnant is listed with uid 0, which is root's, so a connection closed at once would otherwise
// pass as root's. No process holds a connection in its listener's queue either, but the process
// that accepts it will: it is Unfinished.
SocketLookup socket_holder(unsigned state, std::uint64_t inode, uid_t uid);

// A netlink socket for the kernel's socket diagnostics, close-on-exec, whose every receive waits
// at most 200 ms; -1 where there is none.
int open_sock_diag();

// The socket at the other end of a TCP connection over IPv4 whose own end, `own` to `far`, this
// process holds: the one whose local end is `far` and whose remote end is `own`.
//
// A kernel without TCP socket diagnostics (tcp_diag not built, or not loadable) answers every TCP
// lookup as if it knew no such socket. So the first time the kernel says "no such socket", the
// process's own end of the connection, which exists, is looked up too. Once the kernel has
// answered any lookup of the process with a socket, "no such socket" is taken as it is, without
// the second lookup; once it did not know the process's own end either, every lookup of the
// process answers Unavailable at once, without asking the kernel.
SocketLookup tcp_socket_facing(Ipv4Endpoint own, Ipv4Endpoint far);

} // namespace lt
