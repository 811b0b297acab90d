#include "base/tcp_table.hpp"

#include <array>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lt {
namespace {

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

std::optional<uid_t> decimal_uid(std::string_view text) {
  if (text.empty() || text.size() > 10)
    return std::nullopt;
  std::uint64_t uid = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    uid = uid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (uid > static_cast<uid_t>(-1))
    return std::nullopt;
  return static_cast<uid_t>(uid);
}

} // namespace

void for_each_tcp_row(std::string_view table, const std::function<bool(const TcpRow&)>& visit) {
  // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ..."
  enum { SLOT, LOCAL, REMOTE, STATE, QUEUES, TIMER, RETRANSMITS, UID, FIELDS };
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    std::array<std::string_view, FIELDS> f;
    if (split_fields(line, f) != FIELDS || f[SLOT] == "sl")
      continue;
    if (!visit(TcpRow{f[LOCAL], f[REMOTE], f[STATE], decimal_uid(f[UID])}))
      return;
  }
}

// The kernel prints an address as its 32-bit words exactly as they lie in memory (so 127.0.0.1
// reads 0100007F on a little-endian machine), and the port in host order. Comparing the words
// with `s_addr` therefore needs no byte swapping on any machine.
bool is_tcp_endpoint(std::string_view field, bool v6, Ipv4Endpoint want) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos)
    return false;
  const auto port = hex_word(field.substr(colon + 1));
  if (!port || *port != want.port)
    return false;
  const std::string_view address = field.substr(0, colon);
  if (!v6) {
    const auto word = hex_word(address);
    return word && *word == want.address;
  }
  if (address.size() != 32)
    return false;
  std::array<std::uint32_t, 4> expected = {0, 0, htonl(0xFFFF), want.address};
  if (want.address == 0)
    expected[2] = 0; // the wildcard
  for (std::size_t i = 0; i < 4; ++i) {
    const auto word = hex_word(address.substr(i * 8, 8));
    if (!word || *word != expected[i])
      return false;
  }
  return true;
}

std::string read_proc_text(const char* path) {
  std::string text;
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

std::optional<uid_t> socket_owner_in_table(std::string_view table, bool v6, Ipv4Endpoint local,
                                           Ipv4Endpoint remote) {
  std::optional<uid_t> owner;
  for_each_tcp_row(table, [&](const TcpRow& row) {
    if (row.state == TCP_STATE_TIME_WAIT || !is_tcp_endpoint(row.local, v6, local) ||
        !is_tcp_endpoint(row.remote, v6, remote))
      return true;
    owner = row.uid;
    return false;
  });
  return owner;
}

SocketLookup tcp_socket_in_tables(Ipv4Endpoint local, Ipv4Endpoint remote) {
  SocketLookup answer;
  bool read = false;
  for (const bool v6 : {false, true}) {
    const std::string table = read_proc_text(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    read = read || !table.empty();
    if (const auto uid = socket_owner_in_table(table, v6, local, remote)) {
      answer.kind = SocketLookup::Kind::Found;
      answer.uid = *uid;
      return answer;
    }
  }
  if (read)
    answer.kind = SocketLookup::Kind::Absent;
  return answer;
}

SocketLookup tcp_socket_facing_anyhow(Ipv4Endpoint own, Ipv4Endpoint far) {
  const SocketLookup found = tcp_socket_facing(own, far);
  if (found.kind != SocketLookup::Kind::Unavailable)
    return found;
  return tcp_socket_in_tables(far, own);
}

} // namespace lt
