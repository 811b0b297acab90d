// The hook server of the real host binary, started headless in a temporary HOME.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "host_process.hpp"

namespace lt::test {
namespace {

namespace fs = std::filesystem;

// The Claude Code hook-up runs beside the tests and fills "setup" whenever it gets there; the
// tests compare every other byte of the status answer and blank that one value.
std::string blank_setup(const std::string& status) {
  static const std::regex setup(R"("setup":"(?:[^"\\]|\\.)*")");
  return std::regex_replace(status, setup, R"("setup":"")");
}

const char* const UNKNOWN_SESSION_STATUS =
    R"({"always":false,"armed":false,"claudeMissing":true,"game":"2048","gameName":"2048",)"
    R"("gate":null,"setup":"","summary":"","visible":false})";

class HostTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_NE(host_.wait_for_port(), 0) << host_.stderr_text(); }
  HostProcess host_;
};

TEST_F(HostTest, PublishesItsPortAndPrintsTheStartLine) {
  EXPECT_EQ(read_text_file(host_.data_dir() / "port"), std::to_string(host_.port()));
  EXPECT_TRUE(host_.wait_for_stderr(
      "lumatrellis hört auf 127.0.0.1:" + std::to_string(host_.port()) + "\n"))
      << host_.stderr_text();
}

TEST_F(HostTest, FreshArmedSessionAnswerByteForByte) {
  auto r = host_.post("/arm", R"({"session":"s1","pid":4242})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(blank_setup(r.body),
            R"({"always":false,"armed":true,"claudeMissing":true,"game":"2048",)"
            R"("gameName":"2048","gate":"manual","setup":"","summary":"","visible":true})");
}

TEST_F(HostTest, GamesListByteForByte) {
  auto r = host_.post("/games");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.body, "\xe2\x96\xb8\t2048\t2048\tnoch keine Partie\n"
                    "\xc2\xb7\tchess\tSchach\tnoch keine Partie\n"
                    "\xc2\xb7\tvier\tVier gewinnt\tnoch keine Partie\n"
                    "\xc2\xb7\tausfahrt\tAusfahrt\tnoch keine Partie\n"
                    "\xc2\xb7\tminen\tMinen\tnoch keine Partie\n");

  ASSERT_EQ(host_.post("/switch", R"({"game":"chess"})").status, 200);
  auto after = host_.post("/games");
  EXPECT_EQ(after.body.substr(0, after.body.find("vier")),
            "\xc2\xb7\t2048\t2048\tnoch keine Partie\n"
            "\xe2\x96\xb8\tchess\tSchach\tnoch keine Partie\n\xc2\xb7\t");
}

TEST_F(HostTest, SessionRoutesDriveTheSession) {
  struct Step {
    std::string target;
    std::string body;
    int status;
    std::string gate; // of session "s1" afterwards, as "/status" names it
  };
  const std::vector<Step> steps = {
      {"/arm", "", 204, "\"manual\""}, // no session id: nothing happens
      // A live process: the host removes sessions whose process is gone.
      {"/turn/start", R"({"session":"s1","pid":)" + std::to_string(getpid()) + "}", 204,
       "\"open\""},
      {"/turn/stop", R"({"session":"s1"})", 204, "\"trailing\""},
      {"/turn/interrupt", R"({"session":"s1"})", 204, "\"closed\""},
      {"/turn/resume", R"({"session":"s1"})", 204, "\"open\""},
      {"/free", R"({"session":"s1"})", 204, "\"free\""},
      {"/disarm", R"({"session":"s2"})", 204, "\"free\""}, // s1 stays armed: no quit
      {"/session/end", R"({"session":"s1"})", 204, "null"},
  };
  ASSERT_EQ(host_.post("/arm", R"({"session":"s1"})").status, 200);
  for (const auto& step : steps) {
    auto r = host_.post(step.target, step.body);
    EXPECT_EQ(r.status, step.status) << step.target;
    EXPECT_EQ(r.body, "") << step.target;
    auto status = nlohmann::json::parse(host_.post("/status", R"({"session":"s1"})").body);
    EXPECT_EQ(status["gate"].dump(), step.gate) << step.target;
  }
  EXPECT_TRUE(host_.running());
}

TEST_F(HostTest, PathsWithoutARouteAre404AndCreateNoSession) {
  for (const char* target : {"/status/", "/Status", "/arm/", "/ARM", "/arm%20", "/", "/x"}) {
    auto r = host_.post(target, R"({"session":"ghost"})");
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "") << target;
    EXPECT_FALSE(r.header("content-type")) << target;
  }
  EXPECT_EQ(blank_setup(host_.post("/status?ignored=1", R"({"session":"ghost"})").body),
            UNKNOWN_SESSION_STATUS);
}

TEST_F(HostTest, BadBodiesAreTheDefaultReport) {
  // A pid out of range empties the whole report: "/arm" then has no session and does nothing.
  EXPECT_EQ(host_.post("/arm", R"({"session":"s1","pid":2147483648})").status, 204);
  EXPECT_EQ(host_.post("/arm", R"({"session":"s1"} trailing)").status, 204);
  EXPECT_EQ(blank_setup(host_.post("/status", R"({"session":"s1"})").body), UNKNOWN_SESSION_STATUS);
  EXPECT_EQ(blank_setup(host_.post("/status", "").body), UNKNOWN_SESSION_STATUS);
  // The array form is the fields in order.
  EXPECT_EQ(host_.post("/arm", R"(["s1",12])").status, 200);
  EXPECT_EQ(nlohmann::json::parse(host_.post("/status", R"(["s1"])").body)["armed"], true);
}

TEST_F(HostTest, SwitchAndAlwaysAnswersAndWhatTheyStore) {
  auto sw = host_.post("/switch", R"({"game":"minen"})");
  EXPECT_EQ(sw.status, 200);
  EXPECT_EQ(sw.header("content-type"), "application/json");
  EXPECT_EQ(sw.body, R"({"game":"minen","gameName":"Minen","summary":""})");
  auto state = nlohmann::json::parse(read_text_file(host_.data_dir() / "state.json"));
  EXPECT_EQ(state["active_game"], "minen");

  // Not one of the five (case matters): the status answer, nothing stored.
  auto bad = host_.post("/switch", R"({"game":"Chess"})");
  EXPECT_EQ(nlohmann::json::parse(bad.body)["game"], "minen");
  EXPECT_EQ(nlohmann::json::parse(host_.post("/switch", "{}").body)["gameName"], "Minen");

  auto on = host_.post("/always", "");
  EXPECT_EQ(on.status, 200);
  EXPECT_EQ(on.body, R"({"always":true})");
  EXPECT_EQ(read_text_file(host_.data_dir() / "always"), "1");

  // With a session and "on" absent: always mode stays on and the session is armed.
  EXPECT_EQ(host_.post("/always", R"({"session":"s1"})").body, R"({"always":true})");
  auto status = nlohmann::json::parse(host_.post("/status", R"({"session":"s1"})").body);
  EXPECT_EQ(status["armed"], true);
  EXPECT_EQ(status["always"], true);

  EXPECT_EQ(host_.post("/always", R"({"on":false})").body, R"({"always":false})");
  EXPECT_FALSE(fs::exists(host_.data_dir() / "always"));
  EXPECT_EQ(nlohmann::json::parse(host_.post("/status", R"({"session":"s1"})").body)["armed"],
            true);
}

TEST_F(HostTest, BrowserRequestsAndForeignHostsAre403) {
  const std::string port = std::to_string(host_.port());
  const std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> cases = {
      {"attacker.example:" + port, {}},
      {std::nullopt, {}},
      {"127.0.0.1:" + port, {"Origin: https://attacker.example"}},
      {"127.0.0.1:" + port, {"Sec-Fetch-Site: cross-site"}},
  };
  for (const auto& [host, extra] : cases) {
    HttpConnection c(host_.port());
    auto r = c.exchange(http_request_text("POST", "/arm", host, R"({"session":"web"})", extra));
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "");
  }
  HttpConnection c(host_.port());
  auto local =
      c.exchange(http_request_text("POST", "/status", "localhost:" + port, R"({"session":"web"})"));
  EXPECT_EQ(local.status, 200);
  EXPECT_EQ(blank_setup(local.body),
            UNKNOWN_SESSION_STATUS); // none of the refused requests armed "web"
}

TEST_F(HostTest, OversizedBodyIs413AndTheHostServesOn) {
  const std::string big = R"({"session":"big","pad":")" + std::string(100 * 1024, 'x') + "\"}";
  auto r = host_.post("/arm", big);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(blank_setup(host_.post("/status", R"({"session":"big"})").body),
            UNKNOWN_SESSION_STATUS);
}

TEST_F(HostTest, DisarmOfTheLastArmedSessionEndsTheHost) {
  ASSERT_EQ(host_.post("/arm", R"({"session":"a"})").status, 200);
  ASSERT_EQ(host_.post("/arm", R"({"session":"b"})").status, 200);
  EXPECT_EQ(host_.post("/disarm", R"({"session":"a"})").status, 204);
  EXPECT_FALSE(host_.wait_exit(std::chrono::milliseconds(300))); // "b" is still armed

  auto last = host_.post("/disarm", R"({"session":"b"})");
  EXPECT_EQ(last.status, 200); // answered before the host goes, and says that it goes
  EXPECT_EQ(last.body, R"({"quitting":true})");
  EXPECT_EQ(host_.wait_exit(), 0);
  EXPECT_FALSE(fs::exists(host_.data_dir() / "port"));
}

// The "/disarm" of the last armed session and an "/arm" of another one sent right after it, as two
// hooks of two sessions may come: the arm is either taken before the disarm (and the host stays)
// or refused (and the host ends); an arm answered as done is never followed by the host's end.
// Before the refusal, every round's arm was answered 200 "armed":true and the host ended anyway.
TEST(HostQuitRace, AnArmThatComesAfterTheDecisionToQuitIsRefused) {
  int refused = 0, kept = 0;
  for (int round = 0; round < 12; ++round) {
    HostProcess host;
    ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
    ASSERT_EQ(host.post("/arm", R"({"session":"a"})").status, 200);
    const std::string where = "127.0.0.1:" + std::to_string(host.port());
    HttpConnection disarm(host.port()), arm(host.port());
    ASSERT_TRUE(disarm.connected() && arm.connected());
    ASSERT_TRUE(disarm.send(http_request_text("POST", "/disarm", where, R"({"session":"a"})")));
    // 0 to 1.1 ms later.
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 12)));
    ASSERT_TRUE(arm.send(http_request_text("POST", "/arm", where, R"({"session":"b"})")));
    const HttpResponse disarmed = disarm.read_response();
    const HttpResponse armed = arm.read_response();
    if (armed.status == 200) {
      ++kept;
      EXPECT_NE(armed.body.find(R"("armed":true)"), std::string::npos) << armed.body;
      EXPECT_EQ(disarmed.status, 204) << "round " << round << ": " << disarmed.body;
      EXPECT_FALSE(host.wait_exit(std::chrono::milliseconds(300)))
          << "round " << round << ": the host ended after it answered the arm as done";
      EXPECT_NE(host.post("/status", R"({"session":"b"})").body.find(R"("armed":true)"),
                std::string::npos);
    } else {
      // Refused, or not read at all when the host was already gone (a slow round).
      ++refused;
      EXPECT_TRUE(armed.status == 503 || armed.status == 0)
          << "round " << round << ": " << armed.status;
      EXPECT_EQ(disarmed.status, 200);
      EXPECT_EQ(disarmed.body, R"({"quitting":true})");
      EXPECT_EQ(host.wait_exit(), 0) << host.stderr_text();
    }
  }
  std::printf("quit race: %d arms refused, %d taken before the disarm\n", refused, kept);
}

TEST_F(HostTest, DisarmKeepsTheHostWhileAlwaysModeIsOn) {
  ASSERT_EQ(host_.post("/always", R"({"on":true})").status, 200);
  EXPECT_EQ(host_.post("/disarm", R"({"session":"never-seen"})").status, 204);
  EXPECT_FALSE(host_.wait_exit(std::chrono::milliseconds(300)));
  ASSERT_EQ(host_.post("/always", R"({"on":false})").status, 200);
  EXPECT_EQ(host_.post("/disarm", R"({"session":"never-seen"})").status, 200);
  EXPECT_EQ(host_.wait_exit(), 0);
}

// Holds 127.0.0.1:47823 while it lives. Another test's host may hold it for a moment (and let it
// go at any time), so this waits for it; a program that keeps it for longer holds it for us.
class PreferredPortHolder {
public:
  PreferredPortHolder() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!try_bind() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool try_bind() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(47823);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 1) == 0)
      return true;
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  ~PreferredPortHolder() {
    if (fd_ >= 0)
      ::close(fd_);
  }

private:
  int fd_ = -1;
};

TEST(HostPort, FallsBackToASystemPortWhenThePreferredOneIsTaken) {
  PreferredPortHolder holder; // with it, or with whoever else holds the port, 47823 is taken
  HostProcess host;
  const std::uint16_t port = host.wait_for_port();
  ASSERT_NE(port, 0) << host.stderr_text();
  EXPECT_NE(port, 47823);
  EXPECT_TRUE(
      host.wait_for_stderr("lumatrellis hört auf 127.0.0.1:" + std::to_string(port) + "\n"));
  EXPECT_EQ(blank_setup(host.post("/status").body), UNKNOWN_SESSION_STATUS);
}

} // namespace
} // namespace lt::test
