// The hook server on Boost.Beast over asio. The only file that includes them: they are heavy to
// compile.
#include "link/hook_server.hpp"

#include <utility> // before asio, which uses std::exchange

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "domain/store.hpp"
#include "link/hook_route.hpp"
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
// Accepting fails while the process is out of descriptors (or the kernel out of memory); a
// connection is closed to make room and accepting goes on after this pause.
constexpr std::chrono::milliseconds ACCEPT_PAUSE{50};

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

struct AnswerToken {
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

bool is_transient_accept_error(const error_code& ec) {
  // A listener that is gone or broken will not recover; everything else (descriptors or memory
  // running out, a connection that died in the backlog) passes.
  if (ec.category() != boost::system::system_category())
    return true;
  const int e = ec.value();
  return e != EBADF && e != EINVAL && e != ENOTSOCK && e != EFAULT;
}

Ipv4Endpoint endpoint_of(const tcp::endpoint& e) {
  return Ipv4Endpoint{htonl(e.address().to_v4().to_uint()), e.port()};
}

HookAnswer serve_safely(const HookRequest& request, const HookHandler& handler) {
  try {
    return serve_one(request, handler);
  } catch (const std::exception&) {
    return HookAnswer{500, {}, {}};
  }
}

// Keeps the loop's io_context running while an answer is being worked out elsewhere.
using LoopWork = asio::executor_work_guard<asio::io_context::executor_type>;

// How the answer to one request goes out, fixed when its reading ended.
struct Reply {
  unsigned version = 11;
  bool keep_alive = false;
  bool head_only = false;
  std::shared_ptr<AnswerToken> token;
};

} // namespace

class Connection;

class HookServer::Impl {
public:
  Impl(std::uint16_t port_in, std::size_t max) : port(port_in), max_connections(max) {}

  void accept();
  void stop();

  // Declared before the io_context: connections still queued in it when it is destroyed take
  // themselves off this list.
  std::list<Connection*> connections;
  std::size_t open = 0;

  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer pause{io};
  const std::uint16_t port;
  const std::size_t max_connections;
  HookHandler handler;
  SaveWaiter wait_for_save;
  bool stopped = false;
  // Requests that may change the host run here, on a thread of their own, one at a time in the
  // order they were read; the loop's thread answers the others meanwhile.
  asio::io_context changes{1};

private:
  void on_accept(const error_code& ec, tcp::socket socket);
  void make_room();
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
  enum class Phase { Idle, Reading, Answering };

  Connection(HookServer::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), buffer_(BUFFER_LIMIT) {
    place_ = server_.connections.insert(server_.connections.end(), this);
    ++server_.open;
  }
  ~Connection() {
    close();
    server_.connections.erase(place_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Phase phase() const { return phase_; }
  Clock::time_point since() const { return since_; }
  bool closed() const { return closed_; }

  void start() {
    if (!peer_is_owner()) {
      refuse(http::status::forbidden);
      return;
    }
    wait_for_request();
  }

  void close() {
    if (closed_)
      return;
    closed_ = true;
    --server_.open;
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

private:
  // Only the account that runs the host may use it: the socket at the other end must be one that
  // a process of our own user opened.
  bool peer_is_owner() {
    error_code ec1, ec2;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ec1);
    const tcp::endpoint us = stream_.socket().local_endpoint(ec2);
    if (ec1 || ec2 || !peer.address().is_v4() || !us.address().is_v4())
      return false;
    return loopback_peer_owner(endpoint_of(peer), endpoint_of(us)) == ::geteuid();
  }

  void enter(Phase phase) {
    phase_ = phase;
    since_ = Clock::now();
  }

  // An idle connection gets a while to begin its next request; the deadline of a request runs
  // from its first byte.
  void wait_for_request() {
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
                              self->read_header();
                            });
  }

  void read_header() {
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

  void on_header(const error_code& ec) {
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
      auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                         head.version());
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

  void read_body() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](const error_code& ec, std::size_t) {
                       if (ec)
                         return self->read_failed(ec);
                       self->answer();
                     });
  }

  void read_failed(const error_code& ec) {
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

  // A request that only reads is answered here and now. One that may change the host goes to the
  // change thread, and its answer comes back once what it changed is saved.
  void answer() {
    enter(Phase::Answering);
    auto& request = parser_->get();
    Reply reply{request.version(), parser_->keep_alive(), request.method() == http::verb::head,
                std::make_shared<AnswerToken>()};
    HookRequest hook{std::string(request.target()), std::move(request.body())};
    if (only_reads(hook.target))
      return deliver(std::move(reply), serve_safely(hook, server_.handler));
    asio::post(server_.changes, [self = shared_from_this(), hook = std::move(hook),
                                 reply = std::move(reply),
                                 work = asio::make_work_guard(server_.io)]() mutable {
      Connection& c = *self;
      c.change(std::move(self), hook, std::move(reply), std::move(work));
    });
  }

  // On the change thread: runs the handler and hands the answer back to the loop's thread, after
  // the save of the newest change the handler made. Touches nothing of the connection's own.
  void change(std::shared_ptr<Connection> self, const HookRequest& hook, Reply reply,
              LoopWork work) {
    const std::uint64_t before = newest_change_on_this_thread();
    HookAnswer answer = serve_safely(hook, server_.handler);
    const std::uint64_t after = newest_change_on_this_thread();
    // The connection must end on the loop's thread: every owner moves on, none is left behind.
    std::function<void()> release = [self = std::move(self), answer = std::move(answer),
                                     reply = std::move(reply), work = std::move(work)]() mutable {
      asio::io_context& io = self->server_.io;
      asio::post(io, [self = std::move(self), answer = std::move(answer),
                      reply = std::move(reply), work = std::move(work)]() mutable {
        self->deliver(std::move(reply), std::move(answer));
      });
    };
    if (after != before && server_.wait_for_save)
      server_.wait_for_save(after, std::move(release));
    else
      release();
  }

  void deliver(Reply reply, HookAnswer answer) {
    send(std::move(answer), reply.version, reply.keep_alive && !server_.stopped, reply.head_only,
         std::move(reply.token));
  }

  void refuse(http::status status) {
    enter(Phase::Answering);
    const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
    send(HookAnswer{static_cast<int>(status), {}, {}}, version, false, false, nullptr);
  }

  void send(HookAnswer answer, unsigned version, bool keep_alive, bool head_only,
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

  void linger() {
    enter(Phase::Idle);
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(LINGER_LIMIT);
    buffer_.clear();
    drain();
  }

  void drain() {
    stream_.async_read_some(buffer_.prepare(FIRST_READ),
                            [self = shared_from_this()](const error_code& ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > LINGER_BYTES)
                                return self->close();
                              self->drain();
                            });
  }

  HookServer::Impl& server_;
  std::list<Connection*>::iterator place_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Phase phase_ = Phase::Idle;
  Clock::time_point since_ = Clock::now();
  std::size_t drained_ = 0;
  bool closed_ = false;
};

// asio's own accept leaves close-on-exec off, so a connection accepted just as another thread
// starts a program (a web process of a panel, a `claude` call) would stay open in that program
// and outlive the host's close. accept4 makes it close-on-exec from the start.
void HookServer::Impl::accept() {
  acceptor.async_wait(tcp::acceptor::wait_read, [this](const error_code& ec) {
    if (ec)
      return on_accept(ec, tcp::socket(io));
    const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      // Gone from the backlog before it was taken: wait for the next one.
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED)
        return accept();
      return on_accept(error_code(error, boost::system::system_category()), tcp::socket(io));
    }
    tcp::socket socket(io);
    error_code assigned;
    socket.assign(tcp::v4(), fd, assigned);
    if (assigned) {
      ::close(fd);
      return accept();
    }
    on_accept({}, std::move(socket));
  });
}

void HookServer::Impl::on_accept(const error_code& ec, tcp::socket socket) {
  if (stopped || ec == asio::error::operation_aborted)
    return;
  if (!ec) {
    if (open >= max_connections)
      make_room();
    std::make_shared<Connection>(*this, std::move(socket))->start();
    accept();
    return;
  }
  if (!is_transient_accept_error(ec)) {
    stop(); // the listener is gone: the host goes on without hook requests
    return;
  }
  make_room();
  pause.expires_after(ACCEPT_PAUSE);
  pause.async_wait([this](const error_code& wait_error) {
    if (!wait_error && !stopped)
      accept();
  });
}

// Closes the connection that has been idle the longest, or, when none is idle, the one whose
// request began first; one being answered is left alone.
void HookServer::Impl::make_room() {
  Connection* victim = nullptr;
  for (Connection* c : connections) {
    if (c->closed() || c->phase() == Connection::Phase::Answering)
      continue;
    if (victim == nullptr) {
      victim = c;
      continue;
    }
    const bool c_idle = c->phase() == Connection::Phase::Idle;
    const bool v_idle = victim->phase() == Connection::Phase::Idle;
    if ((c_idle && !v_idle) || (c_idle == v_idle && c->since() < victim->since()))
      victim = c;
  }
  if (victim != nullptr)
    victim->close();
}

void HookServer::Impl::stop() {
  stopped = true;
  error_code ignored;
  acceptor.close(ignored);
  pause.cancel();
  for (Connection* c : connections)
    c->close();
}

std::size_t default_max_hook_connections() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 1024;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, 16, 1024);
}

HookServer::HookServer(std::uint16_t port, std::shared_ptr<Impl> impl)
    : port_(port), impl_(std::move(impl)) {}

HookServer::~HookServer() = default;

Result<std::unique_ptr<HookServer>> HookServer::start(HookListener listener,
                                                      std::size_t max_connections) {
  const std::uint16_t port = listener.port();
  auto impl = std::make_shared<Impl>(port, std::max<std::size_t>(max_connections, 1));
  error_code ec;
  impl->acceptor.assign(tcp::v4(), listener.fd(), ec);
  if (ec)
    return Error{"assign: " + ec.message()};
  // accept() takes connections itself once the listener is ready: never block on one that left.
  impl->acceptor.non_blocking(true, ec);
  if (ec)
    return Error{"non_blocking: " + ec.message()};
  listener.release();
  return std::unique_ptr<HookServer>(new HookServer(port, std::move(impl)));
}

std::function<void()> HookServer::stopper() const {
  return [impl = impl_] {
    asio::post(impl->io, [weak = std::weak_ptr<Impl>(impl)] {
      if (auto alive = weak.lock())
        alive->stop();
    });
  };
}

void wait_for_hook_answers(std::chrono::milliseconds limit) {
  AnswersInFlight& answers = in_flight();
  std::unique_lock lock(answers.mutex);
  answers.drained.wait_for(lock, limit, [&answers] { return answers.count == 0; });
}

void serve_hooks(std::unique_ptr<HookServer> server, HookHandler handler,
                 SaveWaiter wait_for_save) {
  std::shared_ptr<HookServer::Impl> impl = server->impl_;
  impl->handler = std::move(handler);
  impl->wait_for_save = std::move(wait_for_save);
  auto keep_changes = asio::make_work_guard(impl->changes);
  std::thread change_thread([&changes = impl->changes] { changes.run(); });
  impl->accept();
  // Runs until the server is stopped and every answer under way is out.
  impl->io.run();
  keep_changes.reset();
  change_thread.join();
  server.reset();
}

} // namespace lt
