/*
 * Finds which process account holds the socket at given TCP ends by scanning the kernel's text
 * tables of TCP sockets. tcp_sockets_in_tables reads both tables once, and sockets_in_tables
 * indexes the requested end pairs in a map. for_each_tcp_row splits each table line into fields,
 * tcp_endpoint decodes the two ends, and socket_holder judges each matching row. Rows are scanned
 * IPv4 table first, and only requests still Absent take a result. tcp_socket_facing_anyhow asks
 * the socket diagnostics first and uses the tables only when those answer Unavailable.
 */
#include "base/tcp_table.hpp"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/types.h>
#include <tuple>
#include <unistd.h>

namespace lt {
namespace {

// Takes 1 to 8 hex digits in either case, so the value always fits 32 bits; for example "BACF"
// gives 11·4096 + 10·256 + 12·16 + 15 = 47823.
std::optional<std::uint32_t> hex_word(std::string_view text) {
  if (text.empty() || text.size() > 8)
    return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else
      return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// The white-space separated fields of one line.
template <std::size_t N>
std::size_t split_fields(std::string_view line, std::array<std::string_view, N>& out) {
  // Splits at spaces only, not tabs, and stops after N fields, so extra columns are ignored and
  // the count is N for any line with at least N fields.
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < N) {
    while (i < line.size() && line[i] == ' ')
      ++i;
    if (i >= line.size())
      break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ')
      ++i;
    out[count++] = line.substr(start, i - start);
  }
  return count;
}

// A decimal number no greater than `most`.
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t most) {
  if (text.empty() || text.size() > 20)
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Rejects the digit whenever value·10 + digit would pass `most`; with most = 255, value 25 and
    // digit 6 fail because (255 − 6)/10 = 24, while digit 5 passes and gives 255.
    if (value > (most - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// One row of a table: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt
// uid timeout inode ...".
struct TcpRow {
  std::string_view local, remote;
  std::optional<std::uint32_t> state;
  std::optional<uid_t> uid;
  std::optional<std::uint64_t> inode;
};

// Calls `visit` for each row of a table, in order; the heading and lines too short to be a row
// are passed over.
template <typename Visit> void for_each_tcp_row(std::string_view table, Visit visit) {
  // Names the first ten columns; FIELDS (10) is the count a line must have to be a row.
  enum { SLOT, LOCAL, REMOTE, STATE, QUEUES, TIMER, RETRANSMITS, UID, TIMEOUT, INODE, FIELDS };
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    // A last line without a newline leaves an empty view, which ends the loop.
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    std::array<std::string_view, FIELDS> f;
    if (split_fields(line, f) != FIELDS || f[SLOT] == "sl")
      continue;
    // A field that does not parse becomes nullopt rather than dropping the row here;
    // sockets_in_tables passes over such rows.
    const auto inode = decimal(f[INODE], std::numeric_limits<std::uint64_t>::max());
    // The bound is the largest uid_t, so the narrowing cast below cannot lose bits.
    const auto uid = decimal(f[UID], static_cast<uid_t>(-1));
    visit(TcpRow{f[LOCAL], f[REMOTE], hex_word(f[STATE]),
                 uid ? std::optional<uid_t>(static_cast<uid_t>(*uid)) : std::nullopt, inode});
  }
}

using EndsKey = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t>;

// Local comes before remote in the key, so the same pair with its ends swapped is a different key.
EndsKey key_of(Ipv4Endpoint local, Ipv4Endpoint remote) {
  return {local.address, local.port, remote.address, remote.port};
}

} // namespace

// The kernel prints an address as its 32-bit words exactly as they lie in memory (so 127.0.0.1
// reads 0100007F on a little-endian machine), and the port in host order. Comparing the words
// with `s_addr` therefore needs no byte swapping on any machine.
std::optional<Ipv4Endpoint> tcp_endpoint(std::string_view field, bool v6) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  // The port is everything after the first colon and must fit 16 bits.
  const auto port = hex_word(field.substr(colon + 1));
  if (!port || *port > 0xFFFF)
    return std::nullopt;
  const std::string_view address = field.substr(0, colon);
  if (!v6) {
    // An IPv4 address must be exactly 8 hex digits.
    const auto word = address.size() == 8 ? hex_word(address) : std::nullopt;
    if (!word)
      return std::nullopt;
    return Ipv4Endpoint{*word, static_cast<std::uint16_t>(*port)};
  }
  if (address.size() != 32)
    return std::nullopt;
  std::array<std::uint32_t, 4> words{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto word = hex_word(address.substr(i * 8, 8));
    if (!word)
      return std::nullopt;
    words[i] = *word;
  }
  // htonl(0xFFFF) is the word whose bytes lie in memory as 00 00 FF FF, which is how the kernel
  // prints the third word of ::ffff:a.b.c.d, so the test holds on either byte order.
  const bool mapped = words[2] == htonl(0xFFFF);
  const bool wildcard = words[2] == 0 && words[3] == 0;
  // Nonzero leading words mean a real IPv6 address with no IPv4 form.
  if (words[0] != 0 || words[1] != 0 || !(mapped || wildcard))
    return std::nullopt;
  return Ipv4Endpoint{words[3], static_cast<std::uint16_t>(*port)};
}

std::string read_proc_text(const char* path) {
  std::string text;
  // A file that cannot be opened yields the empty string.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return text;
}

std::vector<SocketLookup> sockets_in_tables(std::string_view tcp, std::string_view tcp6,
                                            const std::vector<SocketEnds>& wanted) {
  std::vector<SocketLookup> answers(wanted.size());
  // Requests with equal ends share one key, and every index under it receives the same answer.
  std::map<EndsKey, std::vector<std::size_t>> asked;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // Each answer starts Absent, so a request no row matches stays Absent.
    answers[i].kind = SocketLookup::Kind::Absent;
    asked[key_of(wanted[i].local, wanted[i].remote)].push_back(i);
  }
  // The IPv4 table is scanned before the IPv6 one; with the first-wins rule below, its rows take
  // precedence.
  for (const bool v6 : {false, true}) {
    for_each_tcp_row(v6 ? tcp6 : tcp, [&](const TcpRow& row) {
      const auto local = tcp_endpoint(row.local, v6);
      const auto remote = tcp_endpoint(row.remote, v6);
      // A row with any field that failed to parse says nothing.
      if (!local || !remote || !row.state || !row.uid || !row.inode)
        return;
      const auto it = asked.find(key_of(*local, *remote));
      if (it == asked.end())
        return;
      const SocketLookup found = socket_holder(*row.state, *row.inode, *row.uid);
      if (found.kind == SocketLookup::Kind::Absent)
        return; // a remnant: a live socket may have the same ends (a port used again)
      // Only answers still Absent are filled, so the first row that a process holds or will be
      // handed wins.
      for (const std::size_t i : it->second) {
        if (answers[i].kind == SocketLookup::Kind::Absent)
          answers[i] = found;
      }
    });
  }
  return answers;
}

std::vector<SocketLookup> tcp_sockets_in_tables(const std::vector<SocketEnds>& wanted) {
  const std::string tcp = read_proc_text("/proc/net/tcp");
  const std::string tcp6 = read_proc_text("/proc/net/tcp6");
  // With both texts empty, no table is scanned and every answer is a default-constructed
  // SocketLookup.
  if (tcp.empty() && tcp6.empty())
    return std::vector<SocketLookup>(wanted.size());
  return sockets_in_tables(tcp, tcp6, wanted);
}

SocketLookup tcp_socket_in_tables(Ipv4Endpoint local, Ipv4Endpoint remote) {
  // One request yields exactly one answer, so front() has an element.
  return tcp_sockets_in_tables({SocketEnds{local, remote}}).front();
}

SocketLookup tcp_socket_facing_anyhow(Ipv4Endpoint own, Ipv4Endpoint far) {
  const SocketLookup found = tcp_socket_facing(own, far);
  if (found.kind != SocketLookup::Kind::Unavailable)
    return found;
  // The far socket sees the connection from the other side: its local end is `far` and its remote
  // end is `own`.
  return tcp_socket_in_tables(far, own);
}

} // namespace lt
