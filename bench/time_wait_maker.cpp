// Leaves COUNT (default 30,000) TCP sockets in TIME_WAIT on this machine, as a build machine or a
// busy server has them: short loopback connections to listeners of its own, each closed first by
// the client, whose side then keeps the TIME_WAIT remnant for a minute after this program ends.
// The connections go round four listeners, so that no destination runs out of ephemeral ports
// (whose reuse would end remnants instead of adding them). Bounded: at most 100,000.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int LISTENERS = 4;
constexpr long MAX_COUNT = 100000;

int listen_loopback(sockaddr_in& addr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  addr = sockaddr_in{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 64) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return -1;
  return fd;
}

} // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 30000;
  if (count <= 0 || count > MAX_COUNT) {
    std::fprintf(stderr, "usage: time_wait_maker [COUNT, 1 to %ld]\n", MAX_COUNT);
    return 2;
  }
  int listeners[LISTENERS];
  sockaddr_in addrs[LISTENERS];
  for (int i = 0; i < LISTENERS; ++i) {
    listeners[i] = listen_loopback(addrs[i]);
    if (listeners[i] < 0) {
      std::perror("listen");
      return 1;
    }
  }
  long made = 0;
  for (long i = 0; i < count; ++i) {
    const int l = static_cast<int>(i % LISTENERS);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0 ||
        ::connect(client, reinterpret_cast<sockaddr*>(&addrs[l]), sizeof addrs[l]) != 0) {
      std::perror("connect");
      break;
    }
    const int server = ::accept(listeners[l], nullptr, nullptr);
    ::close(client); // the side that closes first keeps TIME_WAIT
    if (server >= 0)
      ::close(server);
    ++made;
  }
  for (const int fd : listeners)
    ::close(fd);
  std::printf("%ld loopback connections closed by their client\n", made);
  return made == count ? 0 : 1;
}
