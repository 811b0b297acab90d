#include "link/hook_server.hpp"

#include <chrono>

#include <httplib.h>

#include "base/diag.hpp"
#include "link/connection_threads.hpp"
#include "link/request_guard.hpp"

namespace lt {

namespace {

constexpr std::size_t MAX_CONNECTION_THREADS = 256;
// Hooks and `trell` send their whole request at once and read the answer at once; a peer that
// stalls longer than this is dropped.
constexpr time_t READ_TIMEOUT_SEC = 2;
constexpr time_t WRITE_TIMEOUT_SEC = 2;
constexpr time_t KEEP_ALIVE_TIMEOUT_SEC = 2;
constexpr std::size_t KEEP_ALIVE_MAX_REQUESTS = 1000;

HookAnswer unavailable() {
  return HookAnswer{503, {}, {}};
}

// Answers that were handed to a connection but may not be written yet. A connection thread holds
// the token of its current request from the moment it queues it until the library has written
// the answer (its logger runs after the write) or the connection has ended.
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

thread_local std::unique_ptr<AnswerToken> t_answer_token;

} // namespace

HookAnswer answer_for(std::optional<HookRoute> route, const std::optional<std::string>& text) {
  if (!route)
    return HookAnswer{404, {}, {}};
  if (!text)
    return HookAnswer{204, {}, {}};
  return HookAnswer{200, *text,
                    *route == HookRoute::Games ? "text/plain; charset=utf-8" : "application/json"};
}

HookAnswer serve_one(const HookRequest& request, const HookHandler& handler) {
  const auto route = route_for_path(path_of_target(request.target));
  // The body is read for every request, routed or not; a bad body is the default report.
  const Report report = parse_report(request.body);
  if (!route)
    return answer_for(route, std::nullopt);
  return answer_for(route, handler(*route, report));
}

// The library's server, given the listener that on_setup bound instead of binding one itself.
class HookServer::Http : public httplib::Server {
public:
  void adopt(int fd) { svr_sock_ = fd; }
};

HookServer::HookServer(std::uint16_t port)
    : port_(port), http_(std::make_shared<Http>()),
      accept_ended_(std::make_shared<std::atomic<bool>>(false)) {}

Result<std::unique_ptr<HookServer>> HookServer::start(HookListener listener) {
  std::unique_ptr<HookServer> self(new HookServer(listener.port()));
  Http& http = *self->http_;
  HookServer* raw = self.get();
  const std::uint16_t port = listener.port();

  http.new_task_queue = [raw] {
    return new ConnectionThreads(
        MAX_CONNECTION_THREADS, [raw] { raw->close_queue(); }, [] { t_answer_token.reset(); });
  };
  http.set_read_timeout(READ_TIMEOUT_SEC, 0);
  http.set_write_timeout(WRITE_TIMEOUT_SEC, 0);
  http.set_keep_alive_timeout(KEEP_ALIVE_TIMEOUT_SEC);
  http.set_keep_alive_max_count(KEEP_ALIVE_MAX_REQUESTS);
  http.set_payload_max_length(MAX_HOOK_BODY);
  // The one place every request passes before its body is read or a handler runs.
  http.set_pre_routing_handler([port](const httplib::Request& req, httplib::Response& res) {
    if (is_local_tool_request(req.headers, port))
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Routing is ours, on the raw target; the library's pattern only has to let every path through.
  http.set_logger(
      [](const httplib::Request&, const httplib::Response&) { t_answer_token.reset(); });
  const auto dispatch = [raw](const httplib::Request& req, httplib::Response& res) {
    t_answer_token = std::make_unique<AnswerToken>();
    HookAnswer answer = raw->submit(req.target, req.body);
    res.status = answer.status;
    if (!answer.content_type.empty())
      res.set_content(answer.body, answer.content_type);
  };
  const std::string any = "[\\s\\S]*";
  http.Get(any, dispatch);
  http.Post(any, dispatch);
  http.Put(any, dispatch);
  http.Patch(any, dispatch);
  http.Delete(any, dispatch);
  http.Options(any, dispatch);

  http.adopt(listener.release());
  try {
    self->accept_thread_ = std::thread([raw] {
      raw->http_->listen_after_bind();
      *raw->accept_ended_ = true;
      raw->close_queue();
    });
  } catch (const std::system_error& e) {
    *self->accept_ended_ = true; // nothing to stop: the destructor must not wait for the loop
    return Error{e.what()};
  }
  return self;
}

HookServer::~HookServer() {
  stop();
  if (accept_thread_.joinable())
    accept_thread_.join();
  close_queue();
}

std::function<void()> HookServer::stopper() const {
  return [http = http_, ended = accept_ended_] {
    // The library's stop() closes the listener only once its accept loop runs; wait until it
    // does, so that a stop right after the start is not lost.
    while (!http->is_running() && !*ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    http->stop();
  };
}

HookAnswer HookServer::submit(std::string target, std::string body) {
  auto reply = std::make_shared<std::promise<HookAnswer>>();
  auto answer = reply->get_future();
  {
    std::lock_guard lock(mutex_);
    if (closed_)
      return unavailable();
    queue_.push_back(HookRequest{std::move(target), std::move(body), std::move(reply)});
  }
  arrived_.notify_one();
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return unavailable(); // the loop dropped the request unanswered
  }
}

std::optional<HookRequest> HookServer::next() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return closed_ || !queue_.empty(); });
  if (closed_)
    return std::nullopt;
  HookRequest request = std::move(queue_.front());
  queue_.pop_front();
  return request;
}

void HookServer::close_queue() {
  std::deque<HookRequest> left;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    left.swap(queue_);
  }
  arrived_.notify_all();
  for (auto& request : left)
    request.reply->set_value(unavailable());
}

void wait_for_hook_answers(std::chrono::milliseconds limit) {
  AnswersInFlight& answers = in_flight();
  std::unique_lock lock(answers.mutex);
  answers.drained.wait_for(lock, limit, [&answers] { return answers.count == 0; });
}

void serve_hooks(std::unique_ptr<HookServer> server, HookHandler handler) {
  while (auto request = server->next()) {
    HookAnswer answer = serve_one(*request, handler);
    request->reply->set_value(std::move(answer));
  }
  server.reset();
}

} // namespace lt
