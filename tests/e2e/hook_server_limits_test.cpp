// The real host's hook server at its edges: raw targets and methods, size limits, the deadline
// of a request, pipelining, a crowd of slow clients and clients of another account.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "host_process.hpp"
#include "tool_run.hpp"

namespace lt::test {
namespace {

using Clock = std::chrono::steady_clock;

class HookEdges : public testing::Test {
protected:
  void SetUp() override { ASSERT_NE(host_.wait_for_port(), 0) << host_.stderr_text(); }

  std::string host_header() const { return "127.0.0.1:" + std::to_string(host_.port()); }
  // Whether a request armed `session`: the handler ran with the body as sent.
  bool armed(const std::string& session) {
    auto r = host_.post("/status", R"({"session":")" + session + "\"}");
    return nlohmann::json::parse(r.body)["armed"] == true;
  }
  // A whole request as raw text: method, target, extra header lines, body framed as given.
  std::string raw(const std::string& method, const std::string& target,
                  const std::vector<std::string>& headers, const std::string& framed_body) {
    std::string out = method + " " + target + " HTTP/1.1\r\nHost: " + host_header() + "\r\n";
    for (const auto& h : headers)
      out += h + "\r\n";
    return out + "\r\n" + framed_body;
  }
  std::string sized(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size());
  }

  HostProcess host_;
};

// {"session":"<id>","pad":"xxx…"} of exactly `size` bytes.
std::string arm_body(const std::string& session, std::size_t size) {
  const std::string head = R"({"session":")" + session + R"(","pad":")";
  return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

// `body` in chunks of at most `piece` bytes.
std::string chunked(const std::string& body, std::size_t piece) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST_F(HookEdges, RawTargetsAndEveryMethodRoute) {
  struct Case {
    std::string method, target, session;
    int status;
    bool acted;
  };
  const Case cases[] = {
      {"POST", "/arm", "plain", 200, true},
      {"POST", "/arm#x", "fragment", 404, false},
      {"POST", "/arm?q#x", "fragment-after-query", 200, true},
      {"POST", "/arm?a?b", "two-marks", 200, true},
      {"POST", "/arm?", "empty-query", 200, true},
      {"POST", "/arm/", "slash", 404, false},
      {"POST", "/ARM", "case", 404, false},
      {"POST", "/%61rm", "encoded", 404, false},
      {"GET", "/arm", "get-with-body", 200, true},
      {"DELETE", "/arm", "delete", 200, true},
      {"OPTIONS", "/arm", "options", 200, true},
      {"BREW", "/arm", "unknown-method", 200, true},
  };
  for (const auto& c : cases) {
    const std::string body = R"({"session":")" + c.session + "\"}";
    HttpConnection conn(host_.port());
    auto r = conn.exchange(raw(c.method, c.target, {sized(body)}, body));
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(armed(c.session), c.acted) << c.method << " " << c.target;
  }
}

TEST_F(HookEdges, RequestWithoutABodyLengthHasAnEmptyBody) {
  // No Content-Length and no Transfer-Encoding: the body is empty and the connection goes on.
  HttpConnection conn(host_.port());
  auto r = conn.exchange(raw("POST", "/arm", {}, ""));
  EXPECT_EQ(r.status, 204); // an empty report has no session: nothing to arm
  auto next = conn.exchange(raw("POST", "/arm", {sized(R"({"session":"n"})")}, R"({"session":"n"})"));
  EXPECT_EQ(next.status, 200);
  EXPECT_TRUE(armed("n"));
}

TEST_F(HookEdges, LimitsAnswerWithTheirStatusAndActOnNothing) {
  const std::size_t cap = 64 * 1024;
  struct Case {
    std::string name;
    std::vector<std::string> headers;
    std::string framed_body;
    int status;
  };
  const auto with_len = [&](const std::string& b) { return std::vector<std::string>{sized(b)}; };
  const std::string at_cap = arm_body("fixed-at-cap", cap);
  const std::string over_cap = arm_body("fixed-over-cap", cap + 1);
  const std::string chunked_at_cap = arm_body("chunked-at-cap", cap);
  const std::string chunked_over_cap = arm_body("chunked-over-cap", cap + 1);
  const std::string small = R"({"session":"S"})";
  const auto small_for = [&](const std::string& s) { return R"({"session":")" + s + "\"}"; };
  // The request line and Host take the rest of the 8 KiB header block.
  const auto pad_to = [&](std::size_t total) {
    const std::size_t fixed = raw("POST", "/arm", {"X-Pad: ", sized(small_for("hdr-xxxxx"))}, "")
                                  .size();
    return "X-Pad: " + std::string(total - fixed, 'p');
  };
  const Case cases[] = {
      {"hdr-under", {pad_to(8 * 1024 - 64), sized(small_for("hdr-under"))}, small_for("hdr-under"),
       200},
      {"hdr-over", {pad_to(8 * 1024 + 64), sized(small_for("hdr-over"))}, small_for("hdr-over"),
       431},
      {"fixed-at-cap", with_len(at_cap), at_cap, 200},
      {"fixed-over-cap", with_len(over_cap), over_cap, 413},
      {"chunked-at-cap", {"Transfer-Encoding: chunked"}, chunked(chunked_at_cap, 5000), 200},
      {"chunked-over-cap", {"Transfer-Encoding: chunked"}, chunked(chunked_over_cap, 5000), 413},
      {"gzip", {"Content-Encoding: gzip", sized(small_for("gzip"))}, small_for("gzip"), 415},
      {"identity", {"Content-Encoding: identity", sized(small_for("identity"))},
       small_for("identity"), 200},
      {"gzip-transfer",
       {"Transfer-Encoding: gzip, chunked"},
       chunked(small_for("gzip-transfer"), 100),
       501},
  };
  for (const auto& c : cases) {
    HttpConnection conn(host_.port());
    auto r = conn.exchange(raw("POST", "/arm", c.headers, c.framed_body));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(armed(c.name), c.status == 200) << c.name;
  }
  EXPECT_TRUE(host_.running());
}

TEST_F(HookEdges, ARequestMustArriveWholeWithinItsDeadline) {
  // One byte every 200 ms keeps every single read short; the deadline runs from the first byte.
  HttpConnection conn(host_.port());
  const std::string body = R"({"session":"slow"})";
  const std::string request = raw("POST", "/arm", {sized(body)}, body);
  const auto start = Clock::now();
  bool closed = false;
  for (std::size_t i = 0; i < request.size() && Clock::now() - start < std::chrono::seconds(8);
       ++i) {
    if (!conn.send(request.substr(i, 1))) {
      closed = true;
      break;
    }
    pollfd p{conn.fd(), POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      closed = conn.peer_closed();
      break;
    }
  }
  EXPECT_TRUE(closed) << "the trickling request was never cut off";
  EXPECT_FALSE(armed("slow"));

  // A kept-alive connection that stays idle is closed too.
  HttpConnection idle(host_.port(), 8000);
  ASSERT_EQ(idle.exchange(raw("POST", "/status", {sized("{}")}, "{}")).status, 200);
  EXPECT_TRUE(idle.peer_closed());
}

TEST_F(HookEdges, PipelinedRequestsAreAnsweredInOrder) {
  HttpConnection conn(host_.port());
  const std::string chess = R"({"game":"chess"})", minen = R"({"game":"minen"})";
  conn.send(raw("POST", "/switch", {sized(chess)}, chess) + raw("POST", "/games", {}, "") +
            raw("POST", "/switch", {sized(minen)}, minen));
  auto first = conn.read_response();
  auto second = conn.read_response();
  auto third = conn.read_response();
  EXPECT_EQ(first.body, R"({"game":"chess","gameName":"Schach","summary":""})");
  EXPECT_EQ(second.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(second.body.substr(0, second.body.find("vier")),
            "\xc2\xb7\t2048\t2048\tnoch keine Partie\n"
            "\xe2\x96\xb8\tchess\tSchach\tnoch keine Partie\n\xc2\xb7\t");
  EXPECT_EQ(third.body, R"({"game":"minen","gameName":"Minen","summary":""})");
}

TEST_F(HookEdges, SlowClientsDoNotKeepAHookFromItsAnswer) {
  // 300 client sockets here and 300 in the host: lift this process's descriptor limit if it is
  // too low for that (the host gets its own from the same limit at its start).
  constexpr int SLOW = 300;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 2 * SLOW + 100) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4 * SLOW);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur < SLOW + 100)
    GTEST_SKIP() << "too few file descriptors for " << SLOW << " clients";

  std::vector<std::unique_ptr<HttpConnection>> slow;
  for (int i = 0; i < SLOW; ++i) {
    slow.push_back(std::make_unique<HttpConnection>(host_.port()));
    slow.back()->send("POST /status HTTP/1.1\r\n");
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    // A header byte on every connection, every 100 ms, while the test runs; the host cuts each
    // one at its deadline, and it comes back at once.
    while (!done) {
      for (auto& c : slow) {
        if (!c->send("X")) {
          c = std::make_unique<HttpConnection>(host_.port());
          c->send("POST /status HTTP/1.1\r\n");
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (int i = 0; i < 5; ++i) {
    HttpConnection hook(host_.port(), 1000);
    const std::string body = R"({"session":"hook)" + std::to_string(i) + "\"}";
    auto r = hook.exchange(raw("POST", "/arm", {sized(body)}, body));
    EXPECT_EQ(r.status, 200) << "hook " << i << " got no answer within a second";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  done = true;
  trickle.join();
}

TEST_F(HookEdges, ClientsOfAnotherAccountAreRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to run a client as another user";
  if (::access("/usr/sbin/runuser", X_OK) != 0)
    GTEST_SKIP() << "runuser is missing";
  // "/disarm" with no session armed would end the host; "/status" would read its sessions.
  ASSERT_EQ(host_.post("/arm", R"({"session":"mine"})").status, 200);
  const std::string port = std::to_string(host_.port());
  for (const std::string target : {"/disarm", "/status", "/arm"}) {
    const std::string body = R"({"session":"mine"})";
    const std::string script =
        "exec 3<>/dev/tcp/127.0.0.1/" + port + " && printf '%s' '" +
        raw("POST", target, {sized(body), "Connection: close"}, body) + "' >&3 && cat <&3";
    const ToolRun run = run_tool("/usr/sbin/runuser", {"-u", "nobody", "--", "/bin/bash", "-c", script},
                                 {}, std::nullopt, std::chrono::seconds(10));
    EXPECT_EQ(run.out.substr(0, 12), "HTTP/1.1 403") << target << ": " << run.out << run.err;
  }
  EXPECT_TRUE(host_.running());
  EXPECT_TRUE(armed("mine"));
}

} // namespace
} // namespace lt::test
