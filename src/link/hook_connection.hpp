#pragma once
// One connection of the hook server: reads its requests one after the other within the limits
// and deadlines of hook_server.hpp, runs its handler and sends the answer once what it changed is
// saved (hook_changes.hpp).
// Runs on the loop's thread only. Includes Beast: nothing outside the server includes this header.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <optional>

#include "link/hook_server_impl.hpp"

namespace lt {

class Connection : public std::enable_shared_from_this<Connection> {
public:
  enum class Phase { Idle, Reading, Answering };

  Connection(HookServer::Impl& server, boost::asio::ip::tcp::socket socket);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Phase phase() const { return phase_; }
  std::chrono::steady_clock::time_point since() const { return since_; }
  bool closed() const { return closed_; }

  // Reads the first request, checking the peer once it has begun to arrive.
  void start();
  void close();

  // How the answer to one request goes out, fixed when its reading ended.
  struct Reply;
  // Counts an answer as under way until it is written (wait_for_hook_answers).
  struct AnswerToken;

private:
  void check_peer();
  void enter(Phase phase);
  void wait_for_request();
  void read_header();
  void on_header(const boost::system::error_code& ec);
  void read_body();
  void read_failed(const boost::system::error_code& ec);
  void answer();
  void deliver(Reply reply, HookAnswer answer);
  void refuse(boost::beast::http::status status);
  void send(HookAnswer answer, unsigned version, bool keep_alive, bool head_only,
            std::shared_ptr<AnswerToken> token);
  void linger();
  void drain();

  HookServer::Impl& server_;
  std::list<Connection*>::iterator place_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  Phase phase_ = Phase::Idle;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
  std::size_t drained_ = 0;
  bool closed_ = false;
  bool peer_checked_ = false;
};

} // namespace lt
