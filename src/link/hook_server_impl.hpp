#pragma once
// Inside the hook server (hook_server.cpp, hook_connection.cpp): the state the connections share.
// Includes asio, which is heavy to compile: nothing outside the server includes this header.
#include <utility> // before asio, which uses std::exchange

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "link/hook_server.hpp"

namespace lt {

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

  boost::asio::io_context io{1};
  boost::asio::ip::tcp::acceptor acceptor{io};
  boost::asio::steady_timer pause{io};
  const std::uint16_t port;
  const std::size_t max_connections;
  HookHandler handler;
  bool stopped = false;
  SaveWaiter wait_for_save;
  EndingCheck ending;

private:
  void on_accept(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);
  void make_room();
};

} // namespace lt
