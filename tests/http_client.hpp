#pragma once
// A small HTTP/1.1 client for tests: sends requests byte for byte as written (raw targets, any
// Host header, bodies without a method's usual framing) and reads one answer at a time, so a test
// can see exactly what the server sends back.
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lt::test {

struct HttpResponse {
  int status = 0;                                  // 0: no answer (connection closed or timed out)
  std::multimap<std::string, std::string> headers; // names in lower case
  std::string body;

  std::optional<std::string> header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    if (it == headers.end())
      return std::nullopt;
    return it->second;
  }
};

// The text of one request. `host` nullopt sends no Host header at all.
inline std::string http_request_text(const std::string& method, const std::string& target,
                                     std::optional<std::string> host, const std::string& body = {},
                                     const std::vector<std::string>& extra_headers = {}) {
  std::string out = method + " " + target + " HTTP/1.1\r\n";
  if (host)
    out += "Host: " + *host + "\r\n";
  for (const auto& h : extra_headers)
    out += h + "\r\n";
  if (!body.empty() || method == "POST")
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  out += body;
  return out;
}

class HttpConnection {
public:
  explicit HttpConnection(std::uint16_t port, int timeout_ms = 5000) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;
  ~HttpConnection() {
    if (fd_ >= 0)
      ::close(fd_);
  }

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads one answer; status 0 when the peer closed or went quiet first.
  HttpResponse read_response() { return read_answer(false); }
  // The answer to a HEAD request: its head only, whatever its Content-Length says.
  HttpResponse read_head_only() { return read_answer(true); }

  HttpResponse exchange(const std::string& request) {
    if (!send(request))
      return {};
    return read_response();
  }

  // True when the peer ends the connection within the socket time-out: an orderly close, or a
  // reset, which is what a close sends while bytes we sent still lie unread on its side.
  bool peer_closed() {
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

private:
  HttpResponse read_answer(bool head_only) {
    HttpResponse r;
    std::size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill())
        return r;
    }
    const std::string head = buf_.substr(0, end);
    buf_.erase(0, end + 4);
    std::size_t line_end = head.find("\r\n");
    const std::string status_line = head.substr(0, line_end);
    const auto sp = status_line.find(' ');
    if (sp == std::string::npos)
      return r;
    r.status = std::stoi(status_line.substr(sp + 1, 3));
    while (line_end != std::string::npos) {
      const std::size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      std::string line =
          head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
      const auto colon = line.find(':');
      if (colon == std::string::npos)
        continue;
      std::string name = line.substr(0, colon);
      for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
      r.headers.emplace(std::move(name), std::move(value));
    }
    std::size_t length = 0;
    if (auto cl = r.header("content-length"); cl && !head_only)
      length = std::stoul(*cl);
    while (buf_.size() < length) {
      if (!fill()) {
        r.status = 0;
        return r;
      }
    }
    r.body = buf_.substr(0, length);
    buf_.erase(0, length);
    return r;
  }

  bool fill() {
    char tmp[4096];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0)
      return false;
    buf_.append(tmp, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buf_;
};

// One request on a fresh connection, with the Host header a hook sends.
inline HttpResponse http_call(std::uint16_t port, const std::string& method,
                              const std::string& target, const std::string& body = {},
                              const std::vector<std::string>& extra_headers = {}) {
  HttpConnection c(port);
  return c.exchange(
      http_request_text(method, target, "127.0.0.1:" + std::to_string(port), body, extra_headers));
}

} // namespace lt::test
