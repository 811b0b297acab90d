// The hook server over real loopback sockets, with a recording handler in place of the host's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "domain/core.hpp"
#include "hook_server_loop.hpp"
#include "http_client.hpp"
#include "link/hook_server.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

using test::http_call;
using test::http_request_text;
using test::HttpConnection;

// One handler call as the server made it: the route and the parsed report.
struct Call {
  HookRoute route;
  Report report;
};

// A hook server on a system port, its loop on a thread of its own, and every handler call kept.
class HookServerTest : public testing::Test {
protected:
  // The lambdas forward to virtual members, so HookServerSaves can replace handle and save_waiter.
  // The ending check reads ending_, which handle sets.
  void SetUp() override {
    server_.start([this](HookRoute route, const Report& report) { return handle(route, report); },
                  save_waiter(), [this] { return ending_.load(); });
    // The loop bound port 0, so the system's chosen port is read back here.
    port_ = server_.port();
  }
  // Stops and joins the loop before the members its handler uses are destroyed.
  void TearDown() override { server_.stop(); }

  virtual SaveWaiter save_waiter() { return {}; }

  // Records each call and measures overlap. inside_ counts calls in progress, max_inside_ keeps
  // the highest count seen, and delay_ms_ widens the window in which two calls could overlap.
  virtual std::optional<std::string> handle(HookRoute route, const Report& report) {
    const int now = ++inside_;
    int seen = max_inside_.load();
    // On failure compare_exchange_weak reloads seen, so the loop ends once the stored maximum is
    // at least now, whichever thread wrote it.
    while (now > seen && !max_inside_.compare_exchange_weak(seen, now)) {
    }
    if (const int ms = delay_ms_.load(); ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(Call{route, report});
    }
    // As the host does when "/disarm" leaves nothing armed.
    if (route == HookRoute::Disarm && end_on_disarm_)
      ending_ = true;
    // Decremented before returning, so a call that starts after this one ends sees 1 again.
    --inside_;
    // Arm answers nothing, which the server sends as 204. Every other route answers with answer, a
    // tab and the session.
    if (route == HookRoute::Arm)
      return std::nullopt;
    return "answer\t" + report.session;
  }

  // Copied under the lock, as the loop thread may still append.
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The Host value the server accepts for this test's port.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  test::HookServerLoop server_;
  std::uint16_t port_ = 0;
  // Set by a test body while the loop runs.
  std::atomic<int> delay_ms_{0};
  // Touched by the handler on the loop thread and read by the test body.
  std::atomic<int> inside_{0}, max_inside_{0};
  // ending_ is what the server's ending check returns; end_on_disarm_ lets a disarm set it.
  std::atomic<bool> ending_{false}, end_on_disarm_{false};
  std::mutex mutex_;
  // Guarded by mutex_.
  std::vector<Call> calls_;
};

TEST_F(HookServerTest, RoutedRequestGetsHandlerTextWithOneContentType) {
  auto r = http_call(port_, "POST", "/status?x=1", R"({"session":"s1","pid":5})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "answer\ts1");
  // Exactly one content-type header is sent.
  EXPECT_EQ(r.headers.count("content-type"), 1u);
  EXPECT_EQ(r.header("content-type"), "application/json");

  auto games = http_call(port_, "POST", "/games", R"({"session":"s2"})");
  EXPECT_EQ(games.status, 200);
  EXPECT_EQ(games.body, "answer\ts2");
  EXPECT_EQ(games.headers.count("content-type"), 1u);
  EXPECT_EQ(games.header("content-type"), "text/plain; charset=utf-8");

  // A nullopt answer is sent as 204 with no body and no content type.
  auto none = http_call(port_, "POST", "/arm", R"({"session":"s3"})");
  EXPECT_EQ(none.status, 204);
  EXPECT_EQ(none.body, "");
  EXPECT_FALSE(none.header("content-type"));

  auto c = calls();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].route, HookRoute::Status);
  // The query string in the target is ignored and the body is parsed; no game or on was sent.
  EXPECT_EQ(c[0].report, (Report{"s1", 5, {}, {}}));
  EXPECT_EQ(c[2].route, HookRoute::Arm);
}

// A request read after the one that made the host decide to end, even in the same write on the
// same connection, is refused and changes nothing: the host would end without it.
TEST_F(HookServerTest, AfterTheDecisionToEndRequestsAre503AndNeverReachTheHandler) {
  end_on_disarm_ = true;
  HttpConnection c(port_);
  ASSERT_TRUE(c.connected());
  // Both requests go in one write on one connection.
  ASSERT_TRUE(c.send(http_request_text("POST", "/disarm", host(), R"({"session":"a"})") +
                     http_request_text("POST", "/arm", host(), R"({"session":"b"})")));
  const test::HttpResponse disarm = c.read_response();
  EXPECT_EQ(disarm.status, 200);
  EXPECT_EQ(disarm.body, "answer\ta");
  const test::HttpResponse arm = c.read_response();
  // The arm, read after the decision to end, gets 503 with no body, and the server closes the
  // connection.
  EXPECT_EQ(arm.status, 503);
  EXPECT_EQ(arm.body, "");
  EXPECT_TRUE(c.peer_closed());

  // New connections get 503 for every target, unknown ones included, so the ending check comes
  // before routing.
  for (const char* target : {"/arm", "/status", "/games", "/nowhere"})
    EXPECT_EQ(http_call(port_, "POST", target, R"({"session":"c"})").status, 503) << target;
  const auto c_calls = calls();
  // Only the disarm reached the handler.
  ASSERT_EQ(c_calls.size(), 1u);
  EXPECT_EQ(c_calls[0].route, HookRoute::Disarm);
}

TEST_F(HookServerTest, UnknownPathsAre404WithoutCallingTheHandler) {
  // No target here matches a route exactly; %3F is not decoded into a query mark.
  for (const char* target : {"/status/", "/Status", "/statu%73", "/", "/arm/x", "/status%3Fx"}) {
    auto r = http_call(port_, "POST", target, R"({"session":"s1"})");
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "") << target;
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(HookServerTest, EveryMethodIsTheSameRequest) {
  // The method is never looked at, and a body is read whatever the method.
  const std::string body = R"({"session":"m"})";
  // BREW is not an HTTP method, yet it is served like the others.
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "GET", "OPTIONS", "BREW"}) {
    auto r = http_call(port_, method, "/status", body);
    EXPECT_EQ(r.status, 200) << method;
    EXPECT_EQ(r.body, "answer\tm") << method;
  }
  // HEAD gets the head of the same answer.
  HttpConnection c(port_);
  // The HEAD request carries a body that is read and routed like any other. A POST follows on the
  // same connection.
  c.send(http_request_text("HEAD", "/status", host(), body));
  c.send(http_request_text("POST", "/status", host(), R"({"session":"after-head"})"));
  auto head = c.read_head_only();
  EXPECT_EQ(head.status, 200);
  // Content-Length is that of the body the same request would get, though no body follows.
  EXPECT_EQ(head.header("content-length"), std::to_string(std::string("answer\tm").size()));
  auto next = c.read_response();
  EXPECT_EQ(next.body, "answer\tafter-head"); // nothing of a body came between the two
  auto calls_made = calls();
  // Seven methods, the HEAD and the POST after it make nine Status calls.
  ASSERT_EQ(calls_made.size(), 9u);
  for (const auto& call : calls_made)
    EXPECT_EQ(call.route, HookRoute::Status);
}

TEST_F(HookServerTest, BrowserAndForeignHostRequestsAre403WithoutCallingTheHandler) {
  const std::string port = std::to_string(port_);
  // Refused cases: no Host; a Host without a port or with another port; another name; a different
  // case of localhost; a name that only begins with the right value; the IPv6 loopback; a second
  // Host header; any Origin header, null included; and any Sec-Fetch-Site header, whatever the
  // case of its name or its value.
  const std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> refused = {
      {std::nullopt, {}},
      {"127.0.0.1", {}},
      {"localhost", {}},
      {"127.0.0.1:1", {}},
      {"attacker.example:" + port, {}},
      {"LOCALHOST:" + port, {}},
      {"127.0.0.1:" + port + ".attacker.example", {}},
      {"[::1]:" + port, {}},
      {"127.0.0.1:" + port, {"Host: 127.0.0.1:" + port}},
      {"127.0.0.1:" + port, {"Origin: http://attacker.example"}},
      {"127.0.0.1:" + port, {"Origin: null"}},
      {"localhost:" + port, {"Sec-Fetch-Site: same-origin"}},
      {"127.0.0.1:" + port, {"sec-fetch-site: cross-site"}},
  };
  for (const auto& [host, extra] : refused) {
    HttpConnection c(port_);
    auto r = c.exchange(http_request_text("POST", "/status", host, R"({"session":"x"})", extra));
    EXPECT_EQ(r.status, 403) << host.value_or("(none)") << " " << testing::PrintToString(extra);
    EXPECT_EQ(r.body, "");
  }
  EXPECT_TRUE(calls().empty());

  for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port}) {
    HttpConnection c(port_);
    EXPECT_EQ(c.exchange(http_request_text("POST", "/status", host, "{}")).status, 200) << host;
  }
}

// The prefix before the run of a is 22 bytes and the closing quote and brace add 2. So
// MAX_HOOK_BODY minus 24 letters makes a body of exactly the cap, which is still served.
TEST_F(HookServerTest, BodiesAboveTheCapAre413) {
  const std::string at_cap =
      R"({"session":"big","x":")" + std::string(MAX_HOOK_BODY - 24, 'a') + "\"}";
  ASSERT_EQ(at_cap.size(), MAX_HOOK_BODY);
  auto ok = http_call(port_, "POST", "/status", at_cap);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "answer\tbig");

  // 102400 bytes of spaces is above the cap: it gets 413 and the handler is not called.
  auto big = http_call(port_, "POST", "/status", std::string(100 * 1024, ' '));
  EXPECT_EQ(big.status, 413);
  // Only the body at the cap reached the handler.
  EXPECT_EQ(calls().size(), 1u);
}

// Requests that may change the host never run at the same time.
TEST_F(HookServerTest, HandlerRunsForOneChangingRequestAtATime) {
  // A 5 ms stay in the handler makes overlap likely if the server allowed it.
  delay_ms_ = 5;
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 12; ++i) {
    clients.emplace_back([&, i] {
      // Odd clients start a turn and even ones switch. Each sends its own session so its answer
      // can be matched.
      auto r = http_call(port_, "POST", i % 2 ? "/turn/start" : "/switch",
                         "{\"session\":\"c" + std::to_string(i) + "\"}");
      if (r.status == 200 && r.body == "answer\tc" + std::to_string(i))
        ++answered;
    });
  }
  for (auto& t : clients)
    t.join();
  EXPECT_EQ(answered.load(), 12);
  // No two of the twelve calls were inside handle at once.
  EXPECT_EQ(max_inside_.load(), 1);
}

TEST_F(HookServerTest, IdleAndTricklingConnectionsDoNotHoldUpOthers) {
  // More idle connections than the library's own pool has threads, and one that sends half a
  // request. The client below gives up before the server's read time-out would free anything.
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (int i = 0; i < 40; ++i)
    idle.push_back(std::make_unique<HttpConnection>(port_));
  auto slow = std::make_unique<HttpConnection>(port_);
  // The head announces 50 body bytes but only one follows, so the server is left waiting on this
  // connection.
  slow->send("POST /status HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 50\r\n\r\n{");

  HttpConnection c(port_, 1500);
  auto r = c.exchange(http_request_text("POST", "/status", host(), R"({"session":"late"})"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "answer\tlate");
}

TEST_F(HookServerTest, ClientsThatLeaveBeforeTheirAnswerDoNotStopTheLoop) {
  // 20 ms in the handler, so each client below has closed before its answer is written.
  delay_ms_ = 20;
  for (int i = 0; i < 3; ++i) {
    HttpConnection gone(port_);
    gone.send(http_request_text("POST", "/status", host(), R"({"session":"gone"})"));
  } // closed before the handler has answered
  // The loop still answers a later request.
  auto r = http_call(port_, "POST", "/status", R"({"session":"after"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "answer\tafter");
}

TEST_F(HookServerTest, KeepAliveConnectionServesManyRequests) {
  HttpConnection c(port_);
  // Twenty requests over one connection, each answered before the next is sent.
  for (int i = 0; i < 20; ++i) {
    auto r = c.exchange(http_request_text("POST", "/status", host(),
                                          "{\"session\":\"k" + std::to_string(i) + "\"}"));
    ASSERT_EQ(r.status, 200) << i;
    EXPECT_EQ(r.body, "answer\tk" + std::to_string(i));
  }
}

// With a cap of 4 and six idle connections, the fifth and sixth arrivals close connections 0 and
// 1. The hook's own connection, the seventh, then closes connection 2, and connections 3 to 5 stay
// open.
TEST(HookServerCrowd, OldestIdleConnectionsMakeRoomForNewOnes) {
  auto listener = bind_loopback(0);
  ASSERT_TRUE(listener);
  constexpr std::size_t CAP = 4;
  auto server = HookServer::start(std::move(*listener), CAP);
  ASSERT_TRUE(server);
  const std::uint16_t port = (*server)->port();
  auto stop = (*server)->stopper();
  std::thread loop([s = std::move(*server)]() mutable {
    // No save waiter or ending check is given.
    serve_hooks(std::move(s), [](HookRoute, const Report& r) { return "hi " + r.session; });
  });

  // Six connections that send nothing, one after the other, then a hook: each arrival beyond the
  // cap closes the connection idle the longest.
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (int i = 0; i < 6; ++i) {
    idle.push_back(std::make_unique<HttpConnection>(port, 300));
    // The 30 ms gaps give each connection a distinct idle age.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  auto r = http_call(port, "POST", "/status", R"({"session":"hook"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hi hook");
  for (int i = 3; i < 6; ++i)
    EXPECT_FALSE(idle[i]->peer_closed()) << "connection " << i << " should still be open";
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(idle[i]->peer_closed()) << "connection " << i << " should have made room";
  // Stopping makes serve_hooks return, so the thread can be joined.
  stop();
  loop.join();
}

// A hook server whose handler changes a real store on "/turn/start" and "/always", with the saves
// held until the test lets them go.
class HookServerSaves : public HookServerTest {
protected:
  // TurnStart always counts a turn. Always counts one whenever on is present, true or false,
  // because the optional is tested for a value and not for its content. With on absent nothing
  // changes, and every call answers nothing, which is sent as 204.
  std::optional<std::string> handle(HookRoute route, const Report& report) override {
    if (route == HookRoute::TurnStart || (route == HookRoute::Always && report.on))
      change_store(core_, [&](Persisted& p) {
        ++p.turns_today;
        order_.push_back(report.session);
      });
    return std::nullopt;
  }
  SaveWaiter save_waiter() override {
    // Each save is held with its number and its release. The change's answer waits until release
    // is called.
    return [this](std::uint64_t number, std::function<void()> release) {
      std::lock_guard lock(saves_mutex_);
      waiting_.emplace_back(number, std::move(release));
    };
  }
  void TearDown() override {
    // Released before the loop is stopped, so no request is left waiting on a held save.
    release_all();
    HookServerTest::TearDown();
  }

  std::size_t held() {
    std::lock_guard lock(saves_mutex_);
    return waiting_.size();
  }
  void release_all() {
    std::vector<std::pair<std::uint64_t, std::function<void()>>> go;
    {
      std::lock_guard lock(saves_mutex_);
      // Taken out under the lock and released outside it, so releases never run while saves_mutex_
      // is held; save_waiter also takes that lock.
      go.swap(waiting_);
    }
    for (auto& [number, release] : go)
      release();
  }
  bool wait_held(std::size_t n) {
    // Polls every 10 ms, up to 500 times, which is about five seconds.
    for (int i = 0; i < 500 && held() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return held() >= n;
  }
  std::string post(const std::string& target, const std::string& body) {
    // Always sends the Host this server accepts.
    return http_request_text("POST", target, "127.0.0.1:" + std::to_string(port_), body);
  }

  test::TempDir dir_;
  // dir_ is declared before core_, so it exists before core_ is built on its path.
  Core core_{dir_ / "state.json", Persisted{}, dir_.path()};
  std::vector<std::string> order_; // sessions in the order their changes were made
  std::mutex saves_mutex_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> waiting_;
};

TEST_F(HookServerSaves, AChangeIsAnsweredAfterItsSaveAndReadsNeverWaitForIt) {
  // 5000 ms client time-outs leave room for the held saves.
  HttpConnection first(port_, 5000), second(port_, 5000);
  ASSERT_TRUE(first.send(post("/turn/start", R"({"session":"a"})")));
  // One held save means the first change was made and is waiting.
  ASSERT_TRUE(wait_held(1));
  // The loop is not held by the save: a second change is made meanwhile.
  ASSERT_TRUE(second.send(post("/turn/start", R"({"session":"b"})")));
  ASSERT_TRUE(wait_held(2));

  for (const char* target : {"/status", "/games", "/nowhere"}) {
    HttpConnection reader(port_, 2000);
    // A nonzero status shows an answer came while both saves are still held.
    EXPECT_NE(reader.exchange(post(target, "{}")).status, 0) << target << " waited for a save";
  }
  // A route that may change but changed nothing is answered without a save.
  HttpConnection unchanged(port_, 2000);
  // on null reads as absent, so Always changes nothing and is answered at once.
  EXPECT_EQ(unchanged.exchange(post("/always", R"({"on":null})")).status, 204);

  release_all();
  // Only now do the held changes get their answers.
  EXPECT_EQ(first.read_response().status, 204);
  EXPECT_EQ(second.read_response().status, 204);
  EXPECT_EQ(core_.store.lock()->turns_today, 2u);
}

TEST_F(HookServerSaves, ChangesAreMadeInTheOrderTheyArrive) {
  std::vector<std::unique_ptr<HttpConnection>> clients;
  // Each request is sent only after the previous one's save is held, which sets the arrival order.
  for (int i = 0; i < 8; ++i) {
    clients.push_back(std::make_unique<HttpConnection>(port_, 5000));
    ASSERT_TRUE(
        clients.back()->send(post("/turn/start", "{\"session\":\"" + std::to_string(i) + "\"}")));
    ASSERT_TRUE(wait_held(static_cast<std::size_t>(i) + 1)); // the request has been read
  }
  release_all();
  for (auto& c : clients)
    EXPECT_EQ(c->read_response().status, 204);
  auto store = core_.store.lock(); // order_ was written under it
  // Sessions 0 to 7 were changed in arrival order.
  EXPECT_EQ(order_, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST(HookServerStop, LoopReturnsWhenTheServerStops) {
  auto listener = bind_loopback(0);
  ASSERT_TRUE(listener);
  auto server = HookServer::start(std::move(*listener));
  ASSERT_TRUE(server);
  auto stop = (*server)->stopper();
  std::atomic<bool> returned{false};
  std::thread loop([&, s = std::move(*server)]() mutable {
    serve_hooks(std::move(s), [](HookRoute, const Report&) { return std::nullopt; });
    returned = true;
  });
  // The stop may come before serve_hooks has begun; the test expects the loop to return either
  // way.
  stop();
  loop.join();
  EXPECT_TRUE(returned.load());
}

} // namespace
} // namespace lt
