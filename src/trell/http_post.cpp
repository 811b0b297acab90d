#include "trell/http_post.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lt::trell {

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0)
      ::close(fd);
  }
};

bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, ms_left(deadline));
    if (n > 0)
      return true;
    if (n == 0 || errno != EINTR)
      return false;
  }
}

bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() < name.size())
    return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = line[i], b = name[i];
    if (a >= 'A' && a <= 'Z')
      a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
      b = static_cast<char>(b - 'A' + 'a');
    if (a != b)
      return false;
  }
  return true;
}

std::string_view header_value(std::string_view line, std::string_view name) {
  std::string_view v = line.substr(name.size());
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
    v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
    v.remove_suffix(1);
  return v;
}

std::optional<std::size_t> parse_size(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > 15)
    return std::nullopt;
  std::size_t n = 0;
  for (const char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0)
      return std::nullopt;
    n = n * static_cast<std::size_t>(base) + static_cast<std::size_t>(d);
  }
  return n;
}

// Decodes a chunked body; none while the last chunk has not arrived.
std::optional<std::string> dechunk(std::string_view raw) {
  std::string body;
  for (;;) {
    const std::size_t eol = raw.find("\r\n");
    if (eol == std::string_view::npos)
      return std::nullopt;
    std::string_view size_text = raw.substr(0, eol);
    size_text = size_text.substr(0, size_text.find(';'));
    const auto size = parse_size(size_text, 16);
    if (!size)
      return std::nullopt;
    raw.remove_prefix(eol + 2);
    if (*size == 0)
      return body;
    if (raw.size() < *size + 2)
      return std::nullopt;
    body.append(raw.substr(0, *size));
    raw.remove_prefix(*size + 2);
  }
}

} // namespace

std::optional<HttpAnswer> parse_http_answer(std::string_view raw, bool closed) {
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string_view::npos)
    return std::nullopt;
  std::string_view head = raw.substr(0, head_end);
  const std::string_view rest = raw.substr(head_end + 4);

  const std::size_t first_eol = head.find("\r\n");
  const std::string_view status_line = head.substr(0, first_eol);
  if (status_line.size() < 12 || status_line.substr(0, 5) != "HTTP/")
    return std::nullopt;
  const std::size_t sp = status_line.find(' ');
  if (sp == std::string_view::npos)
    return std::nullopt;
  const auto status = parse_size(status_line.substr(sp + 1, 3), 10);
  if (!status)
    return std::nullopt;

  std::optional<std::size_t> length;
  bool chunked = false;
  head = first_eol == std::string_view::npos ? std::string_view() : head.substr(first_eol + 2);
  while (!head.empty()) {
    const std::size_t eol = head.find("\r\n");
    const std::string_view line = head.substr(0, eol);
    if (iequals_prefix(line, "content-length:")) {
      length = parse_size(header_value(line, "content-length:"), 10);
      if (!length)
        return std::nullopt;
    } else if (iequals_prefix(line, "transfer-encoding:")) {
      chunked = header_value(line, "transfer-encoding:").find("chunked") != std::string_view::npos;
    }
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
  }

  HttpAnswer answer;
  answer.status = static_cast<int>(*status);
  if (chunked) {
    auto body = dechunk(rest);
    if (!body)
      return std::nullopt;
    answer.body = std::move(*body);
  } else if (length) {
    if (rest.size() < *length)
      return std::nullopt;
    answer.body = std::string(rest.substr(0, *length));
  } else if (answer.status == 204 || answer.status == 304 || answer.status / 100 == 1) {
    // These answers never carry a body.
  } else {
    if (!closed)
      return std::nullopt;
    answer.body = std::string(rest);
  }
  return answer;
}

std::optional<HttpAnswer> post_local(std::uint16_t port, std::string_view path,
                                     std::string_view body, std::chrono::milliseconds connect_limit,
                                     std::chrono::milliseconds answer_limit) {
  const auto start = Clock::now();
  Socket sock;
  sock.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (sock.fd < 0)
    return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS)
      return std::nullopt;
    if (!wait_for(sock.fd, POLLOUT, start + connect_limit))
      return std::nullopt;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      return std::nullopt;
    }
  }

  const auto deadline = Clock::now() + answer_limit;
  std::string request = "POST ";
  request.append(path);
  request +=
      " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n";
  request.append(body);
  std::string_view out = request;
  while (!out.empty()) {
    const ssize_t n = ::send(sock.fd, out.data(), out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(sock.fd, POLLOUT, deadline))
        return std::nullopt;
    } else {
      return std::nullopt;
    }
  }

  std::string raw;
  char buf[4096];
  for (;;) {
    if (!wait_for(sock.fd, POLLIN, deadline))
      return std::nullopt;
    const ssize_t n = ::recv(sock.fd, buf, sizeof buf, 0);
    if (n > 0) {
      raw.append(buf, static_cast<std::size_t>(n));
      if (auto answer = parse_http_answer(raw, false))
        return answer;
      if (raw.size() > (1u << 20))
        return std::nullopt; // the host never answers this much
    } else if (n == 0) {
      return parse_http_answer(raw, true);
    } else if (errno != EAGAIN && errno != EINTR) {
      return std::nullopt;
    }
  }
}

} // namespace lt::trell
