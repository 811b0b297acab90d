// Another account of the machine against a host run as root, on a kernel with TCP socket
// diagnostics and on one without (the shim of tests/shims preloaded into the host): requests sent
// on sockets that are closed right after sending, and a flood of connections opened and closed
// at once. Only root's own requests may change anything, and they keep being answered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_process.hpp"
#include "other_account.hpp"

namespace lt::test {
namespace {

using Clock = std::chrono::steady_clock;

// The host with the no-diagnostics shim preloaded, or without it.
HostOptions host_options(bool without_tcp_diagnostics) {
  HostOptions options;
  if (without_tcp_diagnostics) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"LD_PRELOAD", LT_NO_TCP_DIAG_SHIM},
                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  }
  return options;
}

// One request on a fresh connection with an answer limit of its own; status 0 when none came.
HttpResponse status_within(std::uint16_t port, const std::string& session, int limit_ms) {
  HttpConnection c(port, limit_ms);
  const std::string body = R"({"session":")" + session + "\"}";
  return c.exchange(
      http_request_text("POST", "/status", "127.0.0.1:" + std::to_string(port), body));
}

class OtherAccount : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (!can_run_as_nobody())
      GTEST_SKIP() << "needs root and runuser to send requests as the account nobody";
    ASSERT_NE(host_.wait_for_port(), 0) << host_.stderr_text();
  }

  // The owner's "/status" of `session`; null when it is not answered 200 (a host that is ending
  // answers 503).
  nlohmann::json status(const std::string& session) {
    const HttpResponse r = host_.post("/status", R"({"session":")" + session + "\"}");
    return r.status == 200 ? nlohmann::json::parse(r.body) : nlohmann::json();
  }

  HostProcess host_{host_options(GetParam())};
};

// A request whose socket is closed as soon as it is sent is listed, once closed, as a remnant
// that no process holds, with uid 0: it must not pass as root's. Each would change something
// visible: arm a session, switch always mode on, switch the game, and (the last armed session
// disarmed) end the host.
TEST_P(OtherAccount, RequestsOnSocketsClosedRightAfterSendingChangeNothing) {
  ASSERT_EQ(host_.post("/arm", R"({"session":"mine"})").status, 200);
  const std::string port = std::to_string(host_.port());
  const std::vector<std::pair<std::string, std::string>> requests = {
      {"/arm", R"({"session":"theirs"})"},
      {"/always", R"({"session":"theirs","on":true})"},
      {"/switch", R"({"session":"mine","game":"chess"})"},
      {"/disarm", R"({"session":"mine"})"},
  };
  // Each request 100 times, from 4 loops at once: connections then wait in the listener's queue
  // while their clients close them. $1 is the port, $2 ... the requests.
  const char* const script = R"(for request in "${@:2}"; do
  for ((loop = 0; loop < 4; loop++)); do
    for ((i = 0; i < 25; i++)); do
      exec 3<>"/dev/tcp/127.0.0.1/$1" && printf '%s' "$request" >&3
      exec 3>&-
    done 2>/dev/null &
  done
  wait
done
)";
  std::vector<std::string> args = {port};
  for (const auto& [target, body] : requests) {
    args.push_back("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // Beside them, connections opened and closed at once keep the listener's queue long.
  ConnectFlood flood(host_.port(), 8, std::chrono::seconds(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ToolRun run = run_as_nobody(script, args, std::chrono::seconds(60));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  flood.wait();

  const nlohmann::json mine = status("mine");
  ASSERT_TRUE(mine.is_object()) << "the host is ending: the /disarm burst reached it";
  EXPECT_TRUE(host_.running());
  EXPECT_EQ(mine["armed"], true);
  EXPECT_EQ(mine["always"], false);
  EXPECT_EQ(mine["game"], "2048");
  EXPECT_EQ(status("theirs")["armed"], false);
  EXPECT_FALSE(std::filesystem::exists(host_.data_dir() / "always"));
}

// Connections opened and closed at once, thousands a second: without socket diagnostics each one
// would cost a read of every socket of the machine if it were looked up. The owner's requests
// are answered all along and right after.
TEST_P(OtherAccount, AFloodOfConnectionsLeavesTheOwnerAnswered) {
  constexpr auto FLOOD = std::chrono::seconds(6);
  // Liveness, not speed: a silenced host takes minutes to answer again.
  constexpr int ANSWER_LIMIT_MS = 15000;
  ConnectFlood flood(host_.port(), 8, FLOOD);
  std::this_thread::sleep_for(std::chrono::seconds(1)); // the flood under way
  std::vector<std::thread> owners;
  std::atomic<int> asked{0}, answered{0};
  const auto end = Clock::now() + FLOOD - std::chrono::seconds(2);
  while (Clock::now() < end) {
    ++asked;
    owners.emplace_back([this, &answered] {
      if (status_within(host_.port(), "mine", ANSWER_LIMIT_MS).status == 200)
        ++answered;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  for (auto& t : owners)
    t.join();
  flood.wait();
  EXPECT_GT(flood.connections(), 0) << "the flood did not run";
  EXPECT_EQ(answered.load(), asked.load()) << "owner requests unanswered during the flood";
  EXPECT_EQ(status_within(host_.port(), "mine", ANSWER_LIMIT_MS).status, 200)
      << "no answer after the flood";
  EXPECT_TRUE(host_.running());
}

INSTANTIATE_TEST_SUITE_P(, OtherAccount, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithoutTcpDiagnostics" : "WithTcpDiagnostics";
                         });

} // namespace
} // namespace lt::test
