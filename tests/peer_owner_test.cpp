// Finding the account behind a loopback connection in the kernel's socket tables.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "base/tcp_table.hpp"
#include "link/peer_owner.hpp"

namespace lt {
namespace {

// An address word as the kernel prints it: the bytes as they lie in memory.
std::string word(std::uint32_t raw) {
  // Eight hex digits plus the terminating zero; %08X prints the 32-bit value as this machine reads
  // it, which is how the kernel writes an address kept in network order.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", raw);
  return buf;
}

// Addresses stay in network order and ports in host order, the same split the real test below
// makes by applying ntohs to the ports only.
const std::uint32_t LOOPBACK = htonl(INADDR_LOOPBACK);
const Ipv4Endpoint US{LOOPBACK, 47823};
const Ipv4Endpoint PEER{LOOPBACK, 54321};

std::string v4(Ipv4Endpoint e) {
  // Four hex digits and the terminating zero hold every 16-bit port; for example 47823 prints as
  // BACF and 54321 as D431.
  char port[5];
  std::snprintf(port, sizeof port, "%04X", e.port);
  return word(e.address) + ":" + port;
}
std::string v6_mapped(Ipv4Endpoint e) {
  char port[5];
  std::snprintf(port, sizeof port, "%04X", e.port);
  // An IPv4-mapped IPv6 address, ::ffff:a.b.c.d: two zero words, then the ffff word and the IPv4
  // word, each printed the way word prints an address.
  return "0000000000000000" + word(htonl(0xFFFF)) + word(e.address) + ":" + port;
}
// One row of the kernel's TCP table: slot, local and remote ends, the state in hex, queues and
// timers, then the uid column and the inode column. The default inode 4242 marks a socket some
// process holds, while inode 0 means no process holds it.
std::string line(const std::string& local, const std::string& remote, const char* state,
                 const char* uid, const char* inode = "4242") {
  return std::string("   7: ") + local + " " + remote + " " + state +
         " 00000000:00000000 00:00000000 00000000  " + uid + "        0 " + inode +
         " 1 0 20 4 30 10 -1\n";
}

// The table's title line, which comes ahead of the rows as in the kernel's file.
const std::string HEADER = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                           "retrnsmt   uid  timeout inode\n";

using Kind = SocketLookup::Kind;

// The client's socket of the connection PEER → US, in the tables' rows: whoever holds it, and a
// socket that no process holds (inode 0), which has no owner once it is closed, whatever uid it
// is listed with.
TEST(PeerOwner, FindsTheClientSocketOfTheConnection) {
  // A second client of the same server port, whose row must not be taken for PEER's.
  const Ipv4Endpoint other_peer{LOOPBACK, 54322};
  struct Case {
    const char* name;
    std::string table;
    bool v6;
    Kind kind;
    // Compared only when the expected kind is not Absent.
    uid_t uid = 0;
  };
  // States are the kernel's hex codes: 01 established, 03 SYN received, 04 FIN wait 1, 05 FIN wait
  // 2, 06 time wait, 08 close wait, 09 last ACK, 0A listen, 0B closing. A held socket (nonzero
  // inode) is Found. With inode 0, a connection still waiting in a listener's queue is Unfinished
  // with its uid, and a closing remnant is Absent.
  const Case cases[] = {
      {"client socket", HEADER + line(v4(PEER), v4(US), "01", "1000"), false, Kind::Found, 1000},
      {"listener and server side only",
       HEADER + line(v4(US), "00000000:0000", "0A", "1000") + line(v4(US), v4(PEER), "01", "1000"),
       false, Kind::Absent},
      {"among others",
       HEADER + line(v4(other_peer), v4(US), "01", "0") + line(v4(US), v4(PEER), "01", "7") +
           line(v4(PEER), v4(US), "01", "65534"),
       false, Kind::Found, 65534},
      {"time-wait remnant", HEADER + line(v4(PEER), v4(US), "06", "0", "0"), false, Kind::Absent},
      {"closed right after sending: FIN_WAIT2 remnant listed as root's",
       HEADER + line(v4(PEER), v4(US), "05", "0", "0"), false, Kind::Absent},
      {"closed with data unsent: FIN_WAIT1, no process holds it",
       HEADER + line(v4(PEER), v4(US), "04", "65534", "0"), false, Kind::Absent},
      {"closed after the host's FIN: LAST_ACK", HEADER + line(v4(PEER), v4(US), "09", "0", "0"),
       false, Kind::Absent},
      {"closing together: CLOSING", HEADER + line(v4(PEER), v4(US), "0B", "0", "0"), false,
       Kind::Absent},
      {"shut down for writing, still held", HEADER + line(v4(PEER), v4(US), "04", "1000"), false,
       Kind::Found, 1000},
      {"in a listener's queue, not accepted yet",
       HEADER + line(v4(PEER), v4(US), "01", "1000", "0"), false, Kind::Unfinished, 1000},
      {"in a listener's queue, its client gone", HEADER + line(v4(PEER), v4(US), "08", "1000", "0"),
       false, Kind::Unfinished, 1000},
      {"half-open handshake", HEADER + line(v4(PEER), v4(US), "03", "1000", "0"), false,
       Kind::Unfinished, 1000},
      {"a remnant, then a live socket with the same ends",
       HEADER + line(v4(PEER), v4(US), "05", "0", "0") + line(v4(PEER), v4(US), "01", "1000"),
       false, Kind::Found, 1000},
      {"other server port", HEADER + line(v4(PEER), v4({LOOPBACK, 47824}), "01", "0"), false,
       Kind::Absent},
      {"dual-stack client", HEADER + line(v6_mapped(PEER), v6_mapped(US), "01", "1001"), true,
       Kind::Found, 1001},
      {"dual-stack client closed at once",
       HEADER + line(v6_mapped(PEER), v6_mapped(US), "05", "0", "0"), true, Kind::Absent},
      {"real IPv6 peer",
       HEADER + line("00000000000000000000000001000000:D431", v6_mapped(US), "01", "1001"), true,
       Kind::Absent},
      {"broken lines", HEADER + "garbage\n   1: " + v4(PEER) + " " + v4(US) + " 01\n", false,
       Kind::Absent},
      {"uid not a number", HEADER + line(v4(PEER), v4(US), "01", "x1"), false, Kind::Absent},
      {"inode not a number", HEADER + line(v4(PEER), v4(US), "01", "1000", "-1"), false,
       Kind::Absent},
      {"state not a number", HEADER + line(v4(PEER), v4(US), "zz", "1000"), false, Kind::Absent},
      {"empty table", "", false, Kind::Absent},
  };
  for (const auto& c : cases) {
    // A v6 case goes in as the tcp6 table with an empty tcp table, and the others the other way
    // round; one question is asked each time.
    const std::vector<SocketLookup> found =
        sockets_in_tables(c.v6 ? "" : c.table, c.v6 ? c.table : "", {SocketEnds{PEER, US}});
    // Every question gets exactly one answer, Absent included.
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].kind, c.kind) << c.name;
    if (c.kind != Kind::Absent) {
      EXPECT_EQ(found[0].uid, c.uid) << c.name;
    }
  }
}

// One read of the tables answers many questions at once, each in the order asked.
TEST(PeerOwner, OneReadAnswersEveryQuestion) {
  // closed is only a FIN_WAIT2 remnant, v6_client is listed only in tcp6, and gone is in neither
  // table.
  const Ipv4Endpoint closed{LOOPBACK, 54322}, v6_client{LOOPBACK, 54323}, gone{LOOPBACK, 54324};
  const std::string tcp =
      HEADER + line(v4(PEER), v4(US), "01", "1000") + line(v4(closed), v4(US), "05", "0", "0");
  const std::string tcp6 = HEADER + line(v6_mapped(v6_client), v6_mapped(US), "01", "1001");
  // The fifth question repeats the first, and the sixth swaps its ends; the only row between the
  // two ports has PEER as its local end, so the swapped pair finds nothing.
  const std::vector<SocketLookup> found = sockets_in_tables(
      tcp, tcp6, {{PEER, US}, {closed, US}, {v6_client, US}, {gone, US}, {PEER, US}, {US, PEER}});
  ASSERT_EQ(found.size(), 6u);
  const std::pair<Kind, uid_t> expected[] = {{Kind::Found, 1000}, {Kind::Absent, 0},
                                             {Kind::Found, 1001}, {Kind::Absent, 0},
                                             {Kind::Found, 1000}, {Kind::Absent, 0}};
  // Answers line up with the questions by index.
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].kind, expected[i].first) << "question " << i;
    if (expected[i].first == Kind::Found) {
      EXPECT_EQ(found[i].uid, expected[i].second) << "question " << i;
    }
  }
}

// A real loopback connection made by this process: its client socket's row must carry our
// effective uid.
TEST(PeerOwner, OwnConnectionIsOurs) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = LOOPBACK;
  socklen_t len = sizeof addr;
  // Port 0 from the zeroed address lets the kernel pick a free port; getsockname below reads it
  // back into addr, so connect reaches that port.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  // The connection completes in the listener's backlog before accept, which then hands back the
  // client's address in peer.
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  sockaddr_in peer{};
  len = sizeof peer;
  const int server = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &len);
  ASSERT_GE(server, 0);

  // ntohs turns the ports into host order to match Ipv4Endpoint, while the addresses stay in
  // network order.
  const Ipv4Endpoint us{addr.sin_addr.s_addr, ntohs(addr.sin_port)};
  const Ipv4Endpoint them{peer.sin_addr.s_addr, ntohs(peer.sin_port)};
  EXPECT_EQ(loopback_peer_owner(them, us), ::geteuid());
  const SocketLookup listed = tcp_socket_in_tables(them, us);
  EXPECT_EQ(listed.kind, SocketLookup::Kind::Found);
  EXPECT_EQ(listed.uid, ::geteuid());
  // The next port up from the client; the listener has only this one connection, so no row joins
  // that port to us.
  const Ipv4Endpoint nobody_there{them.address, static_cast<std::uint16_t>(them.port + 1)};
  EXPECT_EQ(tcp_socket_in_tables(nobody_there, us).kind, SocketLookup::Kind::Absent);
  // With no client socket found, loopback_peer_owner answers with no owner at all.
  EXPECT_EQ(loopback_peer_owner(nobody_there, us), std::nullopt);
  ::close(server);
  ::close(client);
  ::close(listener);
}

} // namespace
} // namespace lt
