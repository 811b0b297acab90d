#pragma once
// One HTTP/1.1 POST to the host on 127.0.0.1 over a plain socket, with deadlines: a hook blocks
// Claude Code while it runs, so nothing here may wait long.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lt::trell {

struct HttpAnswer {
  int status = 0;
  std::string body;
};

// POSTs `body` as JSON to http://127.0.0.1:<port><path>. Gives up (none) when the connection is
// not made within `connect_limit` or the whole answer has not arrived within `answer_limit`.
std::optional<HttpAnswer> post_local(std::uint16_t port, std::string_view path,
                                     std::string_view body, std::chrono::milliseconds connect_limit,
                                     std::chrono::milliseconds answer_limit);

// The status and body of a complete HTTP/1.1 answer in `raw`; none while it is incomplete or
// not an HTTP answer. Understands Content-Length and chunked bodies; without either, the
// body runs to the end of `raw` (the connection was closed).
std::optional<HttpAnswer> parse_http_answer(std::string_view raw, bool closed);

} // namespace lt::trell
