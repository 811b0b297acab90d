#pragma once
// The hook server: HTTP on the hook listener, and the one loop that serves its requests.
//
// The HTTP library reads requests on its connection threads; each of them puts its request into
// one queue and waits for the answer. `serve_hooks` takes the requests from that queue strictly one
// after the other on its own thread, so the hook handler never runs twice at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/result.hpp"
#include "link/hook_listener.hpp"
#include "link/hook_route.hpp"
#include "link/report.hpp"

namespace httplib {
class Server;
}

namespace lt {

// Bodies above this size are refused with 413; a hook report is a few hundred bytes.
inline constexpr std::size_t MAX_HOOK_BODY = 64 * 1024;

// What goes back to the client. An empty content type sends no Content-Type header.
struct HookAnswer {
  int status = 204;
  std::string body;
  std::string content_type;

  bool operator==(const HookAnswer&) const = default;
};

// The handler object: called with the route and the report of every request that has a route.
using HookHandler = std::function<std::optional<std::string>(HookRoute, const Report&)>;

// One request taken from the server's queue.
struct HookRequest {
  std::string target; // the request target as received
  std::string body;
  std::shared_ptr<std::promise<HookAnswer>> reply;
};

// Status, body and Content-Type for one request: 404 without a route, 204 for no text, else 200
// with the text as plain text for "/games" and as JSON for every other route.
HookAnswer answer_for(std::optional<HookRoute> route, const std::optional<std::string>& text);

// Everything the loop does for one request (path, route, report, handler, answer).
HookAnswer serve_one(const HookRequest& request, const HookHandler& handler);

class HookServer {
public:
  // Builds the HTTP server on the listener and starts its accept thread.
  static Result<std::unique_ptr<HookServer>> start(HookListener listener);
  // Stops the accept thread; connections still waiting for an answer get 503.
  ~HookServer();
  HookServer(const HookServer&) = delete;
  HookServer& operator=(const HookServer&) = delete;

  std::uint16_t port() const { return port_; }

  // The next request, in arrival order; waits without a time-out. None once the accept thread
  // has stopped: the server takes no more requests.
  std::optional<HookRequest> next();

  // Ends the accept thread (tests and the benchmark; the host never stops its server).
  void stop() { stopper()(); }
  // The same as a callable that stays valid after the server is gone: a test hands the server to
  // the loop, which drops it once stopped, and keeps only this.
  std::function<void()> stopper() const;

private:
  explicit HookServer(std::uint16_t port);
  HookAnswer submit(std::string target, std::string body);
  void close_queue();

  class Http;
  std::uint16_t port_;
  std::shared_ptr<Http> http_;
  std::shared_ptr<std::atomic<bool>> accept_ended_;
  std::thread accept_thread_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<HookRequest> queue_;
  bool closed_ = false;
};

// Waits until every answer the hook loop has given so far has been written to its connection (or
// the connection has ended), at most `limit`. The host calls it before it exits, so that the
// caller of the request that made it quit still gets its answer.
void wait_for_hook_answers(std::chrono::milliseconds limit);

// The hook request loop: serves the server's requests one at a time until its accept thread
// stops, then drops the server. Runs on the calling thread.
void serve_hooks(std::unique_ptr<HookServer> server, HookHandler handler);

} // namespace lt
