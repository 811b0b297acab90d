// The socket facing one end of a connection, looked up in the kernel's socket diagnostics,
// against real sockets: both ends of a connection, one that only a listener could answer, a
// TIME_WAIT remnant, a socket closed right after sending and a listener of another account. (The
// same on a kernel without TCP diagnostics: tests/no_tcp_diag/.)
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
  // Not accepted yet: no process holds the socket the kernel made for the far end, which carries
  // its listener's account.
  const SocketLookup waiting = tcp_socket_facing(own, far);
  EXPECT_EQ(waiting.kind, Kind::Unfinished);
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

TEST(SocketDiag, AConnectionInTheQueueCarriesItsListenersAccount) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to listen as the account nobody";
  test::ForeignListener foreign(test::ForeignListener::Family::Ipv4, 0);
  ASSERT_NE(foreign.port(), 0);
  const int client = connect_to(foreign.port());
  ASSERT_GE(client, 0);
  const auto [own, far] = ends_of(client);
  const SocketLookup found = tcp_socket_facing(own, far);
  EXPECT_EQ(found.kind, Kind::Unfinished);
  EXPECT_EQ(found.uid, test::NOBODY);
  ::close(client);
}

// A client that sends its request and closes its socket at once leaves a remnant that no process
// holds, which the kernel lists with uid 0: root's account, were it taken at its word.
TEST(SocketDiag, ASocketClosedRightAfterSendingHasNoOwner) {
  Listener listener;
  const int client = connect_to(listener.port());
  ASSERT_GE(client, 0);
  const int server = ::accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(server, 0);
  const auto [us, peer] = ends_of(server);
  ASSERT_EQ(::send(client, "GET / HTTP/1.1\r\n\r\n", 18, 0), 18);
  ::close(client);
  for (int i = 0; i < 100 && tcp_socket_facing(us, peer).kind == Kind::Found; ++i)
    ::usleep(1000);
  EXPECT_EQ(tcp_socket_facing(us, peer).kind, Kind::Absent);
  ::close(server);
}

// What one socket of the diagnostics' answer (or one row of the tables) says of its owner.
TEST(SocketDiag, TheOwnerIsTheProcessThatHoldsTheSocket) {
  struct Case {
    const char* name;
    unsigned state;
    std::uint64_t inode;
    uid_t uid;
    Kind kind;
  };
  const Case cases[] = {
      {"held", TCP_ESTABLISHED, 4242, 1000, Kind::Found},
      {"held by root", TCP_ESTABLISHED, 4242, 0, Kind::Found},
      {"shut down for writing, still held", TCP_FIN_WAIT2, 4242, 1000, Kind::Found},
      {"its peer gone, still held", TCP_CLOSE_WAIT, 4242, 1000, Kind::Found},
      {"closed at once: a FIN_WAIT2 remnant listed as root's", TCP_FIN_WAIT2, 0, 0, Kind::Absent},
      {"closed with data unsent", TCP_FIN_WAIT1, 0, 1000, Kind::Absent},
      {"closed after its peer", TCP_LAST_ACK, 0, 1000, Kind::Absent},
      {"closed together with its peer", TCP_CLOSING, 0, 1000, Kind::Absent},
      {"closed and reset", TCP_CLOSE, 0, 1000, Kind::Absent},
      {"time-wait remnant", TCP_TIME_WAIT, 0, 0, Kind::Absent},
      {"in its listener's queue", TCP_ESTABLISHED, 0, 1000, Kind::Unfinished},
      {"in its listener's queue, its client gone", TCP_CLOSE_WAIT, 0, 1000, Kind::Unfinished},
      {"half-open handshake", TCP_SYN_RECV, 0, 0, Kind::Unfinished},
  };
  for (const auto& c : cases) {
    const SocketLookup found = socket_holder(c.state, c.inode, c.uid);
    EXPECT_EQ(found.kind, c.kind) << c.name;
    if (c.kind != Kind::Absent) {
      EXPECT_EQ(found.uid, c.uid) << c.name;
    }
  }
}

} // namespace
} // namespace lt
