// The host and `trell` on a kernel without TCP socket diagnostics (the shim of tests/shims/
// preloaded into both): such a kernel answers every TCP lookup "no such socket", and the owner
// checks then read the tables under /proc/net. The host still serves its own account and only
// that; `trell` still talks to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "host_process.hpp"
#include "tool_run.hpp"

using lt::test::HostOptions;
using lt::test::HostProcess;
using ::testing::StartsWith;

namespace {

// The shim preloaded; a sanitizer build is told to accept it before its own runtime.
std::vector<std::pair<std::string, std::string>> without_tcp_diagnostics() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", LT_NO_TCP_DIAG_SHIM},
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
}

HostOptions host_without_tcp_diagnostics() {
  HostOptions options;
  options.env = without_tcp_diagnostics();
  return options;
}

// The status of one request sent by a process of the account nobody; 0 when it got no answer,
// -1 when it could not run as nobody.
int status_as_nobody(std::uint16_t port, const std::string& target, const std::string& body) {
  int fds[2];
  if (::pipe(fds) != 0)
    return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int status = -1;
    if (::setgid(65534) == 0 && ::setuid(65534) == 0)
      status = lt::test::http_call(port, "POST", target, body).status;
    [[maybe_unused]] const auto w = ::write(fds[1], &status, sizeof status);
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = -1;
  if (pid < 0 || ::read(fds[0], &status, sizeof status) != sizeof status)
    status = -1;
  ::close(fds[0]);
  if (pid > 0)
    ::waitpid(pid, nullptr, 0);
  return status;
}

class HostWithoutTcpDiagnostics : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(host.wait_for_port(), 0); }
  HostProcess host{host_without_tcp_diagnostics()};
};

} // namespace

TEST_F(HostWithoutTcpDiagnostics, AnswersItsOwnAccountAndRefusesAnother) {
  EXPECT_EQ(host.post("/status", R"({"session":"s1"})").status, 200);
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to send a request as the account nobody";
  EXPECT_EQ(status_as_nobody(host.port(), "/arm", R"({"session":"s2"})"), 403);
  EXPECT_THAT(host.post("/status", R"({"session":"s2"})").body,
              ::testing::HasSubstr(R"("armed":false)"));
}

TEST_F(HostWithoutTcpDiagnostics, TrellStillTalksToIt) {
  lt::test::EnvChanges env = {{"HOME", host.home().string()},
                              {"XDG_DATA_HOME", (host.home() / ".local/share").string()},
                              {"CLAUDE_PID", std::nullopt},
                              {"CLAUDE_CODE_SESSION_ID", "s1"}};
  for (const auto& [k, v] : without_tcp_diagnostics())
    env[k] = v;
  const lt::test::ToolRun arm = lt::test::run_tool(LT_TRELL_BINARY, {}, env);
  EXPECT_EQ(arm.exit_code, 0) << arm.err;
  EXPECT_EQ(arm.out,
            "Panel für diese Sitzung an · Spiel: 2048 · ohne Turn weiterspielen: `!trell free`\n");
  const lt::test::ToolRun status = lt::test::run_tool(LT_TRELL_BINARY, {"status"}, env);
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_THAT(status.out, StartsWith("Panel an · Spiel: 2048"));
}
