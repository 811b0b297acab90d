// The hook server on Boost.Beast over asio: the listener, the connections it keeps and the loop
// that runs them. One connection's requests: hook_connection.cpp; answers held until their save:
// hook_changes.cpp.
#include "link/hook_server.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/hook_connection.hpp"
#include "link/hook_server_impl.hpp"

namespace lt {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Accepting fails while the process is out of descriptors (or the kernel out of memory); a
// connection is closed to make room and accepting goes on after this pause.
constexpr std::chrono::milliseconds ACCEPT_PAUSE{50};

bool is_transient_accept_error(const error_code& ec) {
  // A listener that is gone or broken will not recover; everything else (descriptors or memory
  // running out, a connection that died in the backlog) passes.
  if (ec.category() != boost::system::system_category())
    return true;
  const int e = ec.value();
  return e != EBADF && e != EINVAL && e != ENOTSOCK && e != EFAULT;
}

} // namespace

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

void serve_hooks(std::unique_ptr<HookServer> server, HookHandler handler, SaveWaiter wait_for_save,
                 EndingCheck ending) {
  std::shared_ptr<HookServer::Impl> impl = server->impl_;
  impl->handler = std::move(handler);
  impl->wait_for_save = std::move(wait_for_save);
  impl->ending = std::move(ending);
  impl->accept();
  // Runs until the server is stopped and every answer under way is out: an answer waiting for its
  // save keeps the loop running until it is back.
  impl->io.run();
  server.reset();
}

} // namespace lt
