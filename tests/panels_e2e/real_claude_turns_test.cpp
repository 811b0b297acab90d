// The panel follows the real Claude Code client through its turns: the client runs in an xterm on
// the test's display and its model is a stand-in on loopback (stand_in_model.hpp). Esc during a
// tool call takes the panel out of "Claude arbeitet"; the turn the client runs by itself after
// `!trell` shows the panel while its tool runs.
// Opt-in: LT_CLAUDE_CODE names the client's executable (for example
// node_modules/@anthropic-ai/claude-code/bin/claude.exe of a local npm install).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "../e2e/desktop_fixture.hpp"
#include "../e2e/host_process.hpp"
#include "../temp_dir.hpp"
#include "desktop_tools.hpp"
#include "stand_in_model.hpp"

namespace lt::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// One interactive client in an xterm, with the host (its plugin registered) and the stand-in
// model; `session` is the client's session id once its first hook has run.
class RealClientInXterm : public ::testing::Test {
protected:
  void SetUp() override {
    const char* client = std::getenv("LT_CLAUDE_CODE");
    if (client == nullptr || *client == '\0')
      GTEST_SKIP() << "LT_CLAUDE_CODE is not set";
    display = std::make_unique<DesktopDisplay>(DisplayOptions{1280, 800, true, true});
    ASSERT_TRUE(display->ok()) << display->error();
    model = std::make_unique<StandInModel>();

    const fs::path work = home / "work";
    fs::create_directories(work);
    fs::create_directories(home / ".local/bin");
    fs::create_symlink(client, home / ".local/bin/claude");
    // Welcome done, the folder trusted and the stand-in's key accepted: no dialog before the
    // prompt.
    write_file(home / ".claude.json",
               json{{"hasCompletedOnboarding", true},
                    {"projects",
                     {{work.string(),
                       {{"hasTrustDialogAccepted", true},
                        {"hasCompletedProjectOnboarding", true}}}}},
                    {"customApiKeyResponses",
                     {{"approved", {"00000000000000000000"}}, {"rejected", json::array()}}}}
                   .dump());

    HostOptions options;
    options.headless = false;
    options.home = home.path();
    options.env = {{"PATH", "/usr/bin:/bin"}};
    host = std::make_unique<HostProcess>(options);
    ASSERT_NE(host->wait_for_port(), 0) << host->stderr_text();
    ASSERT_TRUE(host->wait_for_stderr("lumatrellis: Plugin bei Claude Code angemeldet\n",
                                      std::chrono::seconds(60)))
        << host->stderr_text();
  }

  // Starts the client; `trell`, linked into ~/.local/bin by the host, is on its PATH.
  void start_client() {
    const fs::path script = home / "run-claude";
    write_file(script, "#!/bin/sh\ncd '" + (home / "work").string() + "'\nexport HOME='" +
                           home.path().string() +
                           "' ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(model->port()) +
                           " ANTHROPIC_API_KEY=sk-ant-lt-000000000000000000000000\n"
                           "unset CLAUDE_PID CLAUDE_CODE_SESSION_ID\n"
                           "exec claude --permission-mode default --allowedTools Bash\n");
    fs::permissions(script, fs::perms::owner_all);
    xterm = std::make_unique<Spawned>(std::vector<std::string>{
        "xterm", "-geometry", "100x30+40+30", "-title", "claude-terminal", "-e", "env",
        "PATH=" + (home / ".local/bin").string() + ":/usr/bin:/bin", script.string()});
    ASSERT_GT(xterm->pid(), 0);
    terminal = shown_window_named("claude-terminal");
    ASSERT_FALSE(terminal.empty());

    // The client keeps its pid -> session map entry from its first hook on.
    ASSERT_TRUE(eventually(
        [&] {
          std::error_code ec;
          for (const auto& entry : fs::directory_iterator(host->data_dir() / "sessions", ec)) {
            const std::string text = read_file(entry.path()); // the session id, then a line more
            if (entry.path().filename().string()[0] != '.')
              session = text.substr(0, text.find('\n'));
          }
          return !session.empty();
        },
        60s))
        << host->stderr_text();
    std::this_thread::sleep_for(2s); // the prompt takes keys once it is drawn
  }

  // Types a line into the client and sends it.
  void type_line(const std::string& line) {
    run_tool({"xdotool", "windowactivate", "--sync", terminal});
    run_tool({"xdotool", "type", "--delay", "20", line});
    run_tool({"xdotool", "key", "Return"});
  }

  std::string status() { return host->post("/status", json{{"session", session}}.dump()).body; }

  // Waits until the status answer holds `part`.
  bool status_holds(const std::string& part, std::chrono::milliseconds limit = 30s) {
    return eventually([&] { return status().find(part) != std::string::npos; }, limit);
  }

  TempDir home;
  std::unique_ptr<DesktopDisplay> display;
  std::unique_ptr<StandInModel> model;
  std::unique_ptr<HostProcess> host;
  std::unique_ptr<Spawned> xterm;
  std::string terminal, session;
};

TEST_F(RealClientInXterm, EscDuringAToolCallTakesThePanelOutOfWorking) {
  ASSERT_EQ(host->post("/always", R"({"on":true})").status, 200);
  start_client();
  type_line("LTPROMPT bitte warten");

  ASSERT_TRUE(eventually(long_tool_running, 60s)) << "the tool call did not start";
  const std::string working = status();
  EXPECT_THAT(working, testing::HasSubstr(R"("gate":"open")"));
  EXPECT_THAT(working, testing::HasSubstr(R"("visible":true)"));
  std::string panel;
  ASSERT_TRUE(eventually([&] {
    return !(panel = window_with_role("lumatrellis", "trell-1")).empty();
  })) << host->stderr_text();

  run_tool({"xdotool", "key", "Escape"});
  EXPECT_TRUE(eventually([&] { return !long_tool_running(); }, 10s)) << "the client kept the tool";
  EXPECT_TRUE(status_holds(R"("gate":"closed")", 10s)) << status();
  EXPECT_THAT(status(), testing::HasSubstr(R"("visible":false)"));
  EXPECT_TRUE(eventually([&] {
    return property(panel, "_NET_WM_WINDOW_OPACITY").find("= 0\n") != std::string::npos;
  })) << "the panel still shows: "
      << property(panel, "_NET_WM_WINDOW_OPACITY");
  EXPECT_EQ(model->bash_calls(), 1);
}

// `!trell` arms the session; the client answers the command's output with a turn of its own that
// fires no prompt hook, only the tool hooks and the stop.
TEST_F(RealClientInXterm, TheTurnAfterABangCommandShowsThePanelWhileItsToolRuns) {
  start_client();
  type_line("!trell");
  ASSERT_TRUE(eventually(long_tool_running, 60s)) << "the client's own turn ran no tool\n"
                                                  << status();
  EXPECT_EQ(model->bash_calls(), 1);
  const std::string working = status();
  EXPECT_THAT(working, testing::HasSubstr(R"("armed":true)"));
  EXPECT_THAT(working, testing::HasSubstr(R"("gate":"open")"));
  EXPECT_THAT(working, testing::HasSubstr(R"("visible":true)"));
  // Esc ends the tool and the turn; the panel goes with it.
  run_tool({"xdotool", "key", "Escape"});
  ASSERT_TRUE(eventually([&] { return !long_tool_running(); }, 10s)) << "the client kept the tool";
  EXPECT_TRUE(status_holds(R"("gate":"closed")", 10s)) << status();
}

} // namespace
} // namespace lt::test
