// Who owns the other end of a connection, on a kernel whose socket diagnostics answer every TCP
// lookup "no such socket" (the shim this program runs under): the lookup says it cannot be asked,
// and the host and `trell` read the tables under /proc/net instead.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "../socket_test_support.hpp"
#include "base/tcp_table.hpp"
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

// A client that sends and closes its socket at once leaves a remnant listed with uid 0 and inode
// 0: it belongs to nobody, not to root.
TEST(OwnerWithoutDiagnostics, ASocketClosedRightAfterSendingHasNoOwner) {
  Connection c;
  ASSERT_GE(c.server, 0);
  const auto [us, peer] = ends_of(c.server);
  ASSERT_EQ(::send(c.client, "x", 1, 0), 1);
  ::close(c.client);
  c.client = -1;
  for (int i = 0; i < 100 && loopback_peer_owner(peer, us).has_value(); ++i)
    ::usleep(1000);
  EXPECT_EQ(loopback_peer_owner(peer, us), std::nullopt);
  EXPECT_EQ(tcp_socket_in_tables(peer, us).kind, SocketLookup::Kind::Absent);
}

// Many connections asked about at once, as a flood brings them: each gets its own answer, from
// reads of the tables that the questions share.
TEST(OwnerWithoutDiagnostics, QuestionsAskedTogetherAreEachAnswered) {
  constexpr int COUNT = 64;
  std::vector<std::unique_ptr<Connection>> open;
  for (int i = 0; i < COUNT; ++i) {
    open.push_back(std::make_unique<Connection>());
    ASSERT_GE(open.back()->server, 0);
  }
  std::mutex mutex;
  std::condition_variable all_in;
  std::vector<std::optional<uid_t>> answers(2 * COUNT); // complete once all are in
  int answered = 0;
  for (int i = 0; i < COUNT; ++i) {
    const auto [us, peer] = ends_of(open[static_cast<std::size_t>(i)]->server);
    const Ipv4Endpoint nobody_there{peer.address, static_cast<std::uint16_t>(peer.port + 1)};
    const std::pair<Ipv4Endpoint, std::size_t> asked[] = {
        {peer, static_cast<std::size_t>(2 * i)},
        {nobody_there, static_cast<std::size_t>(2 * i + 1)}};
    for (const auto& [who, slot] : asked) {
      ask_peer_owner(who, us, [&, slot = slot](std::optional<uid_t> owner) {
        std::lock_guard lock(mutex);
        answers[slot] = owner;
        ++answered;
        all_in.notify_all();
      });
    }
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(
      all_in.wait_for(lock, std::chrono::seconds(30), [&] { return answered == 2 * COUNT; }));
  for (int i = 0; i < COUNT; ++i) {
    EXPECT_EQ(answers[static_cast<std::size_t>(2 * i)], ::geteuid()) << i;
    EXPECT_EQ(answers[static_cast<std::size_t>(2 * i + 1)], std::nullopt) << i;
  }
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

// A listener that takes `trell`'s connection and closes it at once leaves a remnant listed with
// uid 0: nobody's, also for a `trell` run as root.
TEST(OwnerWithoutDiagnostics, TrellFindsNobodyBehindAConnectionTheOtherEndClosed) {
  Connection c;
  ASSERT_GE(c.server, 0);
  const auto [own, far] = ends_of(c.client);
  ::close(c.server);
  c.server = -1;
  trell::PortOwner owner = trell::PortOwner::Own;
  for (int i = 0; i < 100 && (owner = trell::connection_owner(own, far, ::geteuid())) !=
                                 trell::PortOwner::Nobody;
       ++i)
    ::usleep(1000);
  EXPECT_EQ(owner, trell::PortOwner::Nobody);
}

} // namespace
} // namespace lt
