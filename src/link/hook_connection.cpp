#include "link/hook_connection.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <unistd.h>

#include "link/hook_changes.hpp"
#include "link/peer_owner.hpp"
#include "link/request_guard.hpp"

namespace lt {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// Unparsed bytes a connection may hold: a header block and one read's worth of body.
constexpr std::size_t BUFFER_LIMIT = MAX_HOOK_HEADER + 2 * MAX_HOOK_BODY;
constexpr std::size_t FIRST_READ = 4096;
// After a refusal the client may still be sending the request we did not read. Closing with
// unread bytes would reset the connection and could take the refusal with it, so what is still
// coming is read and dropped for a little while first.
constexpr std::chrono::milliseconds LINGER_LIMIT{1000};
constexpr std::size_t LINGER_BYTES = 1 << 20;

// Answers given by the handler and not yet written (or given up).
struct AnswersInFlight {
  std::mutex mutex;
  std::condition_variable drained;
  std::size_t count = 0;
};
AnswersInFlight& in_flight() {
  static AnswersInFlight instance;
  return instance;
}

std::string_view view(beast::string_view s) {
  return {s.data(), s.size()};
}

bool same_text(std::string_view a, std::string_view b) {
  return beast::iequals(beast::string_view(a.data(), a.size()),
                        beast::string_view(b.data(), b.size()));
}

// Every field named `name` holds exactly `only` (letter case aside); true when there is none.
bool fields_hold_only(const http::request_header<>& head, http::field name, std::string_view only) {
  auto [first, last] = head.equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (!same_text(view(it->value()), only))
      return false;
  }
  return true;
}

Ipv4Endpoint endpoint_of(const tcp::endpoint& e) {
  return Ipv4Endpoint{htonl(e.address().to_v4().to_uint()), e.port()};
}

// Keeps the loop's io_context running while an answer is being worked out elsewhere.
using LoopWork = asio::executor_work_guard<asio::io_context::executor_type>;

} // namespace

struct Connection::AnswerToken {
  AnswerToken() {
    std::lock_guard lock(in_flight().mutex);
    ++in_flight().count;
  }
  ~AnswerToken() {
    {
      std::lock_guard lock(in_flight().mutex);
      --in_flight().count;
    }
    in_flight().drained.notify_all();
  }
  AnswerToken(const AnswerToken&) = delete;
  AnswerToken& operator=(const AnswerToken&) = delete;
};

struct Connection::Reply {
  unsigned version = 11;
  bool keep_alive = false;
  bool head_only = false;
  std::shared_ptr<AnswerToken> token;
};

Connection::Connection(HookServer::Impl& server, tcp::socket socket)
    : server_(server), stream_(std::move(socket)), buffer_(BUFFER_LIMIT) {
  place_ = server_.connections.insert(server_.connections.end(), this);
  ++server_.open;
}

Connection::~Connection() {
  close();
  server_.connections.erase(place_);
}

void Connection::start() {
  wait_for_request();
}

void Connection::close() {
  if (closed_)
    return;
  closed_ = true;
  --server_.open;
  error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}

// Only the account that runs the host may use it: the socket at the other end must be one that a
// process of our own user holds. Asked once the first request has begun to arrive, so a
// connection that ends before it sends anything costs no lookup. Where the kernel has no TCP
// socket diagnostics the answer comes from the tables' thread (peer_owner.hpp) and comes back to
// the loop's thread; meanwhile the loop serves the other connections.
void Connection::check_peer() {
  enter(Phase::Reading);
  error_code ec1, ec2;
  const tcp::endpoint peer = stream_.socket().remote_endpoint(ec1);
  const tcp::endpoint us = stream_.socket().local_endpoint(ec2);
  if (ec1 || ec2 || !peer.address().is_v4() || !us.address().is_v4())
    return refuse(http::status::forbidden);
  auto back = [self = shared_from_this(),
               work = asio::make_work_guard(server_.io)](std::optional<uid_t> owner) mutable {
    asio::io_context& io = self->server_.io;
    asio::dispatch(io, [self = std::move(self), work = std::move(work), owner] {
      if (self->closed())
        return;
      if (owner != ::geteuid())
        return self->refuse(http::status::forbidden);
      self->peer_checked_ = true;
      self->read_header();
    });
  };
  ask_peer_owner(endpoint_of(peer), endpoint_of(us), std::move(back));
}

void Connection::enter(Phase phase) {
  phase_ = phase;
  since_ = Clock::now();
}

// An idle connection gets a while to begin its next request; the deadline of a request runs from
// its first byte.
void Connection::wait_for_request() {
  enter(Phase::Idle);
  if (buffer_.size() > 0) {
    read_header();
    return;
  }
  stream_.expires_after(HOOK_IDLE_LIMIT);
  stream_.async_read_some(buffer_.prepare(FIRST_READ),
                          [self = shared_from_this()](const error_code& ec, std::size_t n) {
                            if (ec)
                              return self->close();
                            self->buffer_.commit(n);
                            if (!self->peer_checked_)
                              return self->check_peer();
                            self->read_header();
                          });
}

void Connection::read_header() {
  enter(Phase::Reading);
  stream_.expires_after(HOOK_REQUEST_DEADLINE);
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(MAX_HOOK_HEADER));
  // The length is judged after the checks below, which come before any body is read.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](const error_code& ec, std::size_t) {
                            self->on_header(ec);
                          });
}

void Connection::on_header(const error_code& ec) {
  if (ec)
    return read_failed(ec);
  const auto& head = parser_->get().base();
  HeaderFields fields;
  for (const auto& field : head)
    fields.emplace_back(view(field.name_string()), view(field.value()));
  if (!is_local_tool_request(fields, server_.port))
    return refuse(http::status::forbidden);
  // Bodies are taken as sent and never decoded.
  if (!fields_hold_only(head, http::field::content_encoding, "identity"))
    return refuse(http::status::unsupported_media_type);
  if (head.count(http::field::transfer_encoding) > 1 ||
      !fields_hold_only(head, http::field::transfer_encoding, "chunked"))
    return refuse(http::status::not_implemented);
  if (parser_->content_length().value_or(0) > MAX_HOOK_BODY)
    return refuse(http::status::payload_too_large);
  parser_->body_limit(std::uint64_t{MAX_HOOK_BODY}); // a chunked body counts as it comes

  if (fields_hold_only(head, http::field::expect, "100-continue") &&
      head.count(http::field::expect) > 0) {
    auto interim =
        std::make_shared<http::response<http::empty_body>>(http::status::continue_, head.version());
    http::async_write(stream_, *interim,
                      [self = shared_from_this(), interim](const error_code& ec, std::size_t) {
                        if (ec)
                          return self->close();
                        self->read_body();
                      });
    return;
  }
  read_body();
}

void Connection::read_body() {
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](const error_code& ec, std::size_t) {
                     if (ec)
                       return self->read_failed(ec);
                     self->answer();
                   });
}

void Connection::read_failed(const error_code& ec) {
  if (ec == http::error::header_limit)
    return refuse(http::status::request_header_fields_too_large);
  if (ec == http::error::body_limit)
    return refuse(http::status::payload_too_large);
  // A request that does not parse; anything else (the deadline, the client gone) ends the
  // connection without a word.
  if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
      ec != http::error::end_of_stream && ec != http::error::partial_message)
    return refuse(http::status::bad_request);
  close();
}

// The handler runs here and now; the answer of a request that changed the store goes out once the
// saver has written that change, and comes back to the loop's thread for it.
void Connection::answer() {
  enter(Phase::Answering);
  auto& request = parser_->get();
  Reply reply{request.version(), parser_->keep_alive(), request.method() == http::verb::head,
              std::make_shared<AnswerToken>()};
  // Asked on this thread, between one handler call and the next: a "/disarm" that made the host
  // quit has set it before any later request gets here.
  if (server_.ending && server_.ending()) {
    reply.keep_alive = false;
    return deliver(std::move(reply), HookAnswer{503, {}, {}});
  }
  const HookRequest hook{std::string(request.target()), std::move(request.body())};
  // The answer may come back on the saver's thread; the connection is touched on the loop's
  // thread only, and every owner of it moves on, none is left behind elsewhere. Until then the
  // work guard keeps the loop running.
  auto back = [self = shared_from_this(), reply = std::move(reply),
               work = asio::make_work_guard(server_.io)](HookAnswer answer) mutable {
    asio::io_context& io = self->server_.io;
    asio::dispatch(io, [self = std::move(self), reply = std::move(reply), work = std::move(work),
                        answer = std::move(answer)]() mutable {
      self->deliver(std::move(reply), std::move(answer));
    });
  };
  answer_after_save(hook, server_.handler, server_.wait_for_save, std::move(back));
}

void Connection::deliver(Reply reply, HookAnswer answer) {
  send(std::move(answer), reply.version, reply.keep_alive && !server_.stopped, reply.head_only,
       std::move(reply.token));
}

void Connection::refuse(http::status status) {
  enter(Phase::Answering);
  const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
  send(HookAnswer{static_cast<int>(status), {}, {}}, version, false, false, nullptr);
}

void Connection::send(HookAnswer answer, unsigned version, bool keep_alive, bool head_only,
                      std::shared_ptr<AnswerToken> token) {
  auto res = std::make_shared<http::response<http::string_body>>(
      static_cast<http::status>(answer.status), version);
  res->keep_alive(keep_alive);
  if (!answer.content_type.empty())
    res->set(http::field::content_type, answer.content_type);
  res->body() = std::move(answer.body);
  if (answer.status != 204)
    res->prepare_payload();
  if (head_only)
    res->body().clear(); // the length stays: it is the one a GET would get
  stream_.expires_after(HOOK_REQUEST_DEADLINE);
  http::async_write(stream_, *res,
                    [self = shared_from_this(), res, token = std::move(token),
                     keep_alive](const error_code& ec, std::size_t) mutable {
                      token.reset();
                      if (ec)
                        return self->close();
                      if (keep_alive)
                        return self->wait_for_request();
                      self->linger();
                    });
}

void Connection::linger() {
  enter(Phase::Idle);
  error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream_.expires_after(LINGER_LIMIT);
  buffer_.clear();
  drain();
}

void Connection::drain() {
  stream_.async_read_some(buffer_.prepare(FIRST_READ),
                          [self = shared_from_this()](const error_code& ec, std::size_t n) {
                            self->drained_ += n;
                            if (ec || self->drained_ > LINGER_BYTES)
                              return self->close();
                            self->drain();
                          });
}

void wait_for_hook_answers(std::chrono::milliseconds limit) {
  AnswersInFlight& answers = in_flight();
  std::unique_lock lock(answers.mutex);
  answers.drained.wait_for(lock, limit, [&answers] { return answers.count == 0; });
}

} // namespace lt
