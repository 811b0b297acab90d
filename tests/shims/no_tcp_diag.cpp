// Preloaded (LD_PRELOAD) into a program, this makes the kernel answer its TCP lookups in the
// socket diagnostics as a kernel without TCP diagnostics does (tcp_diag not built, or not
// loadable): every lookup of an IPv4 or IPv6 TCP socket is sent for protocol 200, which no
// kernel serves, and is answered ENOENT, "no such socket", whichever socket it names. Every other
// call passes through unchanged.
#include <cstring>
#include <dlfcn.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr unsigned char UNSERVED_PROTOCOL = 200;

using SendTo = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);

bool is_tcp_lookup(const void* buf, size_t len) {
  struct Ask {
    nlmsghdr head;
    inet_diag_req_v2 req;
  };
  if (len < sizeof(Ask))
    return false;
  Ask ask;
  std::memcpy(&ask, buf, sizeof ask);
  return ask.head.nlmsg_type == SOCK_DIAG_BY_FAMILY &&
         (ask.req.sdiag_family == AF_INET || ask.req.sdiag_family == AF_INET6) &&
         ask.req.sdiag_protocol == IPPROTO_TCP;
}

bool is_netlink(int fd) {
  int domain = 0;
  socklen_t len = sizeof domain;
  return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) == 0 && domain == AF_NETLINK;
}

} // namespace

extern "C" ssize_t sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to,
                          socklen_t to_len) {
  static const auto next = reinterpret_cast<SendTo>(::dlsym(RTLD_NEXT, "sendto"));
  if (!is_netlink(fd) || !is_tcp_lookup(buf, len))
    return next(fd, buf, len, flags, to, to_len);
  alignas(nlmsghdr) unsigned char copy[512];
  if (len > sizeof copy)
    return next(fd, buf, len, flags, to, to_len);
  std::memcpy(copy, buf, len);
  reinterpret_cast<inet_diag_req_v2*>(copy + sizeof(nlmsghdr))->sdiag_protocol = UNSERVED_PROTOCOL;
  return next(fd, copy, len, flags, to, to_len);
}
