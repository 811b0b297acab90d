// Who owns the other end of a connection, on a kernel whose socket diagnostics answer every TCP
// lookup "no such socket" (the shim this program runs under): the lookup says it cannot be asked,
// and the host and `trell` read the tables under /proc/net instead.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "../socket_test_support.hpp"
#include "link/peer_owner.hpp"
#include "trell/port_owner.hpp"

namespace lt {
namespace {

using test::connect_to;
using test::ends_of;
using test::Listener;

// Both ends of one loopback connection, accepted.
struct Connection {
  Connection() : client(connect_to(listener.port())) {
    if (client >= 0)
      server = ::accept(listener.fd(), nullptr, nullptr);
  }
  ~Connection() {
    ::close(client);
    ::close(server);
  }
  Listener listener;
  int client = -1, server = -1;
};

TEST(OwnerWithoutDiagnostics, TheLookupSaysItCannotBeAsked) {
  Connection c;
  ASSERT_GE(c.server, 0);
  const auto [own, far] = ends_of(c.client);
  // The connection stands, yet the kernel answers "no such socket" for either end.
  EXPECT_EQ(tcp_socket_facing(own, far).kind, SocketLookup::Kind::Unavailable);
  EXPECT_EQ(tcp_socket_facing(far, own).kind, SocketLookup::Kind::Unavailable);
}

TEST(OwnerWithoutDiagnostics, TheHostFindsItsOwnAccountInTheTables) {
  Connection c;
  ASSERT_GE(c.server, 0);
  const auto [us, peer] = ends_of(c.server);
  EXPECT_EQ(loopback_peer_owner(peer, us), ::geteuid());
  const Ipv4Endpoint nobody_there{peer.address, static_cast<std::uint16_t>(peer.port + 1)};
  EXPECT_EQ(loopback_peer_owner(nobody_there, us), std::nullopt);
}

TEST(OwnerWithoutDiagnostics, TrellFindsTheListenersAccountInTheTables) {
  {
    Connection c;
    ASSERT_GE(c.client, 0);
    const auto [own, far] = ends_of(c.client);
    EXPECT_EQ(trell::connection_owner(own, far, ::geteuid()), trell::PortOwner::Own);
  }
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to listen as the account nobody";
  test::ForeignListener foreign(test::ForeignListener::Family::Ipv4, 0);
  ASSERT_NE(foreign.port(), 0);
  const int client = connect_to(foreign.port());
  ASSERT_GE(client, 0);
  const auto [own, far] = ends_of(client);
  EXPECT_EQ(trell::connection_owner(own, far, ::geteuid()), trell::PortOwner::Other);
  ::close(client);
}

} // namespace
} // namespace lt
