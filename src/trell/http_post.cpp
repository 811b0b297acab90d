// `trell`'s HTTP on Boost.Beast; the only file of the tool that includes it.
#include "trell/http_post.hpp"

#include <utility> // before asio, which uses std::exchange

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <unistd.h>

#include "trell/port_owner.hpp"

namespace lt::trell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {
// Far more than any answer of the host (its status answer is a few hundred bytes).
constexpr std::uint64_t MAX_ANSWER = 1 << 20;

// Converts an endpoint to Ipv4Endpoint form. The address goes to network byte order through htonl
// of the host-order value that to_uint returns, and the port is kept as asio reports it.
Ipv4Endpoint ipv4_of(const tcp::endpoint& e) {
  return Ipv4Endpoint{htonl(e.address().to_v4().to_uint()), e.port()};
}

// Reads both ends of the standing connection. An error on either end means the peer has gone
// already, so the result is Nobody and post_local leaves its outcome at the default Silent.
PortOwner owner_of(const tcp::socket& socket) {
  error_code ec_own, ec_far;
  const tcp::endpoint own = socket.local_endpoint(ec_own), far = socket.remote_endpoint(ec_far);
  if (ec_own || ec_far)
    return PortOwner::Nobody; // no longer connected
  return connection_owner(ipv4_of(own), ipv4_of(far), ::geteuid());
}

// Errors that mean nobody answered in time, or nobody listened at all.
bool is_silence(const error_code& ec) {
  return ec == beast::error::timeout || ec == asio::error::connection_refused;
}

// Errors that mean the peer closed or reset the connection mid-exchange; partial_message covers an
// answer cut off before its end.
bool is_drop(const error_code& ec) {
  return ec == asio::error::connection_reset || ec == asio::error::eof ||
         ec == asio::error::broken_pipe || ec == http::error::end_of_stream ||
         ec == http::error::partial_message;
}
} // namespace

// Runs a chain of connect, ownership check, write and read on a private io_context. Each step
// starts the next one from its handler, so the result is final when io.run returns. A handler that
// returns early leaves the outcome as it set it.
PostResult post_local(std::uint16_t port, std::string_view path, std::string_view body,
                      std::chrono::milliseconds connect_limit,
                      std::chrono::milliseconds answer_limit) {
  asio::io_context io{1};
  beast::tcp_stream stream(io);
  http::request<http::string_body> request{http::verb::post,
                                           beast::string_view(path.data(), path.size()), 11};
  // HTTP/1.1 requires a Host header.
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::content_type, "application/json");
  request.keep_alive(false);
  request.body().assign(body.data(), body.size());
  // Sets Content-Length from the body.
  request.prepare_payload();
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // An answer body over 1 MiB makes the read fail with a non-drop, non-timeout error, which failed
  // turns into NotHttp.
  parser.body_limit(MAX_ANSWER);

  PostResult result;
  // Classifies failures after the connection stood: a timeout becomes Silent, a close or reset
  // becomes Dropped, and anything else (a parse error, an over-long body) becomes NotHttp.
  const auto failed = [&result](const error_code& ec) {
    result.outcome = is_silence(ec) ? PostResult::Outcome::Silent
                     : is_drop(ec)  ? PostResult::Outcome::Dropped
                                    : PostResult::Outcome::NotHttp;
  };
  // The stream's deadline covers the connect alone; hitting it yields beast::error::timeout.
  stream.expires_after(connect_limit);
  stream.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                       [&](const error_code& ec) {
                         // Before any connection, a drop counts as Silent too, since nothing was
                         // exchanged.
                         if (ec) {
                           // No connection ever stood.
                           result.outcome = is_silence(ec) || is_drop(ec)
                                                ? PostResult::Outcome::Silent
                                                : PostResult::Outcome::NotHttp;
                           return;
                         }
                         // Checked with the connection standing: its far end belongs to the
                         // listener that took it.
                         const PortOwner owner = owner_of(stream.socket());
                         if (owner == PortOwner::Nobody)
                           return; // gone since: Silent
                         // Other becomes Foreign and any remaining value becomes Unchecked; in
                         // both cases no byte of the request is sent.
                         if (owner != PortOwner::Own) {
                           result.outcome = owner == PortOwner::Other
                                                ? PostResult::Outcome::Foreign
                                                : PostResult::Outcome::Unchecked;
                           return;
                         }
                         // A fresh deadline counted from now, covering the write and the read
                         // together.
                         stream.expires_after(answer_limit);
                         http::async_write(stream, request, [&](const error_code& ec, std::size_t) {
                           if (ec)
                             return failed(ec);
                           http::async_read(stream, buffer, parser,
                                            [&](const error_code& ec, std::size_t) {
                                              if (ec)
                                                return failed(ec);
                                              result.outcome = PostResult::Outcome::Answered;
                                              // The status and body are set only once the whole
                                              // answer has parsed.
                                              result.status = parser.get().result_int();
                                              result.body = std::move(parser.get().body());
                                            });
                         });
                       });
  // Blocks until no handler is pending, that is, until the chain completes or a handler returns
  // without starting another step.
  io.run();
  return result;
}

} // namespace lt::trell
