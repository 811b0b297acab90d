// The socket facing one end of a connection, looked up in the kernel's socket diagnostics,
// against real sockets: both ends of a connection, one that only a listener could answer, a
// TIME_WAIT remnant and a listener of another account. (The same on a kernel without TCP
// diagnostics: tests/no_tcp_diag/.)
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/socket_diag.hpp"
#include "socket_test_support.hpp"

namespace lt {
namespace {

using test::connect_to;
using test::ends_of;
using test::Listener;
using Kind = SocketLookup::Kind;

TEST(SocketDiag, LooksUpExactlyTheSocketWithTheseEnds) {
  Listener listener;
  const int client = connect_to(listener.port());
  ASSERT_GE(client, 0);
  const auto [own, far] = ends_of(client);
  // Not accepted yet: the socket the kernel made for the far end already carries its owner.
  const SocketLookup waiting = tcp_socket_facing(own, far);
  EXPECT_EQ(waiting.kind, Kind::Found);
  EXPECT_EQ(waiting.uid, ::geteuid());
  const int server = ::accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(server, 0);

  struct Case {
    const char* name;
    Ipv4Endpoint local, remote; // of the socket looked up
    Kind kind;
  };
  const Ipv4Endpoint listener_end{far.address, far.port};
  const Case cases[] = {
      {"the client's socket", own, far, Kind::Found},
      {"the accepted socket", far, own, Kind::Found},
      {"no such client: the listener alone has that local end",
       listener_end,
       {own.address, static_cast<std::uint16_t>(own.port + 1)},
       Kind::Absent},
      {"nothing on either end",
       {own.address, static_cast<std::uint16_t>(own.port + 1)},
       far,
       Kind::Absent},
  };
  for (const auto& c : cases) {
    const SocketLookup found = tcp_socket_facing(c.remote, c.local);
    EXPECT_EQ(found.kind, c.kind) << c.name;
    if (c.kind == Kind::Found) {
      EXPECT_EQ(found.uid, ::geteuid()) << c.name;
    }
  }

  // The side that closes first keeps a TIME_WAIT remnant, which the kernel reports with uid 0.
  ::close(client);
  ::close(server);
  for (int i = 0; i < 100 && tcp_socket_facing(far, own).kind == Kind::Found; ++i)
    ::usleep(1000);
  EXPECT_EQ(tcp_socket_facing(far, own).kind, Kind::Absent);
}

TEST(SocketDiag, AnAcceptedSocketCarriesItsListenersAccount) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to listen as the account nobody";
  test::ForeignListener foreign(test::ForeignListener::Family::Ipv4, 0);
  ASSERT_NE(foreign.port(), 0);
  const int client = connect_to(foreign.port());
  ASSERT_GE(client, 0);
  const auto [own, far] = ends_of(client);
  const SocketLookup found = tcp_socket_facing(own, far);
  EXPECT_EQ(found.kind, Kind::Found);
  EXPECT_EQ(found.uid, test::NOBODY);
  ::close(client);
}

} // namespace
} // namespace lt
