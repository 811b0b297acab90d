// Finding the account behind a loopback connection in the kernel's socket tables.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/tcp_table.hpp"
#include "link/peer_owner.hpp"

namespace lt {
namespace {

// An address word as the kernel prints it: the bytes as they lie in memory.
std::string word(std::uint32_t raw) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", raw);
  return buf;
}

const std::uint32_t LOOPBACK = htonl(INADDR_LOOPBACK);
const Ipv4Endpoint US{LOOPBACK, 47823};
const Ipv4Endpoint PEER{LOOPBACK, 54321};

std::string v4(Ipv4Endpoint e) {
  char port[5];
  std::snprintf(port, sizeof port, "%04X", e.port);
  return word(e.address) + ":" + port;
}
std::string v6_mapped(Ipv4Endpoint e) {
  char port[5];
  std::snprintf(port, sizeof port, "%04X", e.port);
  return "0000000000000000" + word(htonl(0xFFFF)) + word(e.address) + ":" + port;
}
std::string line(const std::string& local, const std::string& remote, const char* state,
                 const char* uid) {
  return "   7: " + local + " " + remote + " " + state +
         " 00000000:00000000 00:00000000 00000000  " + uid + "        0 4242 1 0 20 4 30 10 -1\n";
}

const std::string HEADER = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                           "retrnsmt   uid  timeout inode\n";

TEST(PeerOwner, FindsTheClientSocketOfTheConnection) {
  const Ipv4Endpoint other_peer{LOOPBACK, 54322};
  struct Case {
    const char* name;
    std::string table;
    bool v6;
    std::optional<uid_t> owner;
  };
  const Case cases[] = {
      {"client socket", HEADER + line(v4(PEER), v4(US), "01", "1000"), false, 1000},
      {"listener and server side only",
       HEADER + line(v4(US), "00000000:0000", "0A", "1000") + line(v4(US), v4(PEER), "01", "1000"),
       false, std::nullopt},
      {"among others",
       HEADER + line(v4(other_peer), v4(US), "01", "0") + line(v4(US), v4(PEER), "01", "7") +
           line(v4(PEER), v4(US), "01", "65534"),
       false, 65534},
      {"time-wait entry belongs to nobody", HEADER + line(v4(PEER), v4(US), "06", "0"), false,
       std::nullopt},
      {"closing socket still counts", HEADER + line(v4(PEER), v4(US), "04", "1000"), false, 1000},
      {"other server port", HEADER + line(v4(PEER), v4({LOOPBACK, 47824}), "01", "0"), false,
       std::nullopt},
      {"dual-stack client", HEADER + line(v6_mapped(PEER), v6_mapped(US), "01", "1001"), true,
       1001},
      {"real IPv6 peer",
       HEADER + line("00000000000000000000000001000000:D431", v6_mapped(US), "01", "1001"), true,
       std::nullopt},
      {"broken lines", HEADER + "garbage\n   1: " + v4(PEER) + " " + v4(US) + " 01\n", false,
       std::nullopt},
      {"uid not a number", HEADER + line(v4(PEER), v4(US), "01", "x1"), false, std::nullopt},
      {"empty table", "", false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(socket_owner_in_table(c.table, c.v6, PEER, US), c.owner) << c.name;
}

TEST(PeerOwner, OwnConnectionIsOurs) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = LOOPBACK;
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  sockaddr_in peer{};
  len = sizeof peer;
  const int server = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &len);
  ASSERT_GE(server, 0);

  const Ipv4Endpoint us{addr.sin_addr.s_addr, ntohs(addr.sin_port)};
  const Ipv4Endpoint them{peer.sin_addr.s_addr, ntohs(peer.sin_port)};
  EXPECT_EQ(loopback_peer_owner(them, us), ::geteuid());
  const SocketLookup listed = tcp_socket_in_tables(them, us);
  EXPECT_EQ(listed.kind, SocketLookup::Kind::Found);
  EXPECT_EQ(listed.uid, ::geteuid());
  const Ipv4Endpoint nobody_there{them.address, static_cast<std::uint16_t>(them.port + 1)};
  EXPECT_EQ(tcp_socket_in_tables(nobody_there, us).kind, SocketLookup::Kind::Absent);
  EXPECT_EQ(loopback_peer_owner(nobody_there, us), std::nullopt);
  ::close(server);
  ::close(client);
  ::close(listener);
}

} // namespace
} // namespace lt
