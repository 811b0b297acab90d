// The plugin under the real Claude Code client, when one is at hand: LT_CLAUDE_CODE names its
// executable (for example node_modules/@anthropic-ai/claude-code/bin/claude.exe of a local npm
// install). Without a login the client still fires its hooks for `claude -p`, so a whole turn
// runs through the registered plugin, `trell` and the host. Skipped when the variable is unset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "../link_test_support.hpp"
#include "host_process.hpp"
#include "tool_run.hpp"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(RealClaudeCode, RegistersThePluginAndReportsATurn) {
  const char* client = std::getenv("LT_CLAUDE_CODE");
  if (client == nullptr || *client == '\0')
    GTEST_SKIP() << "LT_CLAUDE_CODE is not set";
  lt::testing::TempDir home;
  fs::create_directories(home / ".local/bin");
  fs::create_symlink(client, home / ".local/bin/claude");
  const fs::path claude = home / ".local/bin/claude";
  const lt::test::EnvChanges env = {{"HOME", home.path().string()},
                                    {"XDG_DATA_HOME", (home / ".local/share").string()},
                                    {"PATH", "/usr/bin:/bin"},
                                    {"CLAUDE_PID", std::nullopt},
                                    {"CLAUDE_CODE_SESSION_ID", std::nullopt}};

  lt::test::HostOptions options;
  options.home = home.path();
  options.env = {{"PATH", "/usr/bin:/bin"}};
  lt::test::HostProcess host(options);
  ASSERT_NE(host.wait_for_port(), 0);
  ASSERT_TRUE(host.wait_for_stderr("lumatrellis: Plugin bei Claude Code angemeldet\n",
                                   std::chrono::seconds(60)))
      << host.stderr_text();

  const auto validated = lt::test::run_tool(
      claude.string(), {"plugin", "validate", (host.data_dir() / "plugin").string()}, env,
      std::nullopt, std::chrono::seconds(60));
  EXPECT_EQ(validated.exit_code, 0) << validated.out << validated.err;

  // Always mode: the client's session is armed at its first turn, so the turn is counted.
  ASSERT_EQ(host.post("/always", R"({"on":true})").status, 200);
  const auto turn = lt::test::run_tool(claude.string(), {"-p", "hallo"}, env, std::nullopt,
                                       std::chrono::seconds(60));
  EXPECT_LT(turn.exit_code, 128) << "the client was killed";
  const std::string state = lt::testing::read_file(host.data_dir() / "state.json");
  EXPECT_THAT(state, HasSubstr("\"turns_today\": 1"));
  // The session ended: its entry in trell's pid map is gone again.
  EXPECT_TRUE(fs::is_empty(host.data_dir() / "sessions"));
}
