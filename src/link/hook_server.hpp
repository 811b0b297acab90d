#pragma once
// The hook server: HTTP/1.1 on the hook listener.
//
// `serve_hooks` runs every connection as asynchronous operations on the calling thread, and calls
// the handler there, for one request at a time in the order they were read. The answer of a
// request that changed the store goes out once the store's save that holds its change is done; a
// request that changed nothing ("/status", "/games", an unknown path) is answered at once, so it
// never waits for another's save. Each request must arrive whole within a deadline; what exceeds
// a limit is answered with a status of its own and never reaches the handler.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "link/hook_listener.hpp"
#include "link/hook_route.hpp"
#include "link/report.hpp"

namespace lt {

// Bodies above this size are refused with 413, however they are sent; a hook report is a few
// hundred bytes.
inline constexpr std::size_t MAX_HOOK_BODY = 64 * 1024;
// A request line and header fields above this size are refused with 431.
inline constexpr std::size_t MAX_HOOK_HEADER = 8 * 1024;
// A request must arrive whole within this time from its first byte (the time its answer then takes
// does not count); a kept-alive connection that sends nothing for as long is closed.
inline constexpr std::chrono::milliseconds HOOK_REQUEST_DEADLINE{2000};
inline constexpr std::chrono::milliseconds HOOK_IDLE_LIMIT{2000};

// What goes back to the client. An empty content type sends no Content-Type header.
struct HookAnswer {
  int status = 204;
  std::string body;
  std::string content_type;

  bool operator==(const HookAnswer&) const = default;
};

// The handler object: called with the route and the report of every request that has a route.
// Called on the loop's thread, one request at a time; never waits for a save (the store's saver
// writes on a thread of its own).
using HookHandler = std::function<std::optional<std::string>(HookRoute, const Report&)>;

// Calls `release` (on any thread) once the store's change `number` is saved or its save failed.
// The server asks it when the handler changed a store (newest_change_on_this_thread moved on)
// and sends the answer only then.
using SaveWaiter = std::function<void(std::uint64_t number, std::function<void()> release)>;

// Whether the host has decided to end. Asked on the loop's thread just before each request would
// reach the handler: from then on every request is answered 503 and changes nothing, since the
// host would answer it as done and then end without it.
using EndingCheck = std::function<bool()>;

// One complete request: its target as received and its whole body.
struct HookRequest {
  std::string target;
  std::string body;
};

// Status, body and Content-Type for one request: 404 without a route, 204 for no text, else 200
// with the text as plain text for "/games" and as JSON for every other route.
HookAnswer answer_for(std::optional<HookRoute> route, const std::optional<std::string>& text);

// Everything the loop does for one request (path, route, report, handler, answer).
HookAnswer serve_one(const HookRequest& request, const HookHandler& handler);

// How many connections are kept open at once: half the descriptors the process may open, at
// most 1024. When one more arrives, the connection idle the longest is closed for it (or, when
// none is idle, the one whose request began first).
std::size_t default_max_hook_connections();

class HookServer {
public:
  // Builds the server on the listener; nothing runs until `serve_hooks`.
  static Result<std::unique_ptr<HookServer>> start(HookListener listener,
                                                   std::size_t max_connections =
                                                       default_max_hook_connections());
  ~HookServer();
  HookServer(const HookServer&) = delete;
  HookServer& operator=(const HookServer&) = delete;

  std::uint16_t port() const { return port_; }

  // Ends the loop: closes the listener and every connection (tests and the benchmark; the host
  // never stops its server). The callable stays valid after the server is gone and may be called
  // from any thread, also before the loop runs.
  std::function<void()> stopper() const;

  class Impl;

private:
  HookServer(std::uint16_t port, std::shared_ptr<Impl> impl);
  friend void serve_hooks(std::unique_ptr<HookServer>, HookHandler, SaveWaiter, EndingCheck);

  std::uint16_t port_;
  std::shared_ptr<Impl> impl_;
};

// Waits until every answer the hook loop has given so far has been written to its connection (or
// the connection has ended), at most `limit`. The host calls it before it exits, so that the
// caller of the request that made it quit still gets its answer.
void wait_for_hook_answers(std::chrono::milliseconds limit);

// The hook request loop: serves the server's connections on the calling thread until the server
// is stopped or its listener fails for good and every answer under way is out, then drops the
// server. Without `wait_for_save` an answer goes out as soon as the handler returns; without
// `ending` every request reaches the handler.
void serve_hooks(std::unique_ptr<HookServer> server, HookHandler handler,
                 SaveWaiter wait_for_save = {}, EndingCheck ending = {});

} // namespace lt
