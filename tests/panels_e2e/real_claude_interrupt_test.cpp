// The panel follows the real Claude Code client when the user takes a turn back with Esc: the
// client runs in an xterm on the test's display, its model is a stand-in on loopback that answers
// with a long tool call, and the panel must leave "Claude arbeitet" once Esc is pressed during
// that call. Opt-in: LT_CLAUDE_CODE names the client's executable (for example
// node_modules/@anthropic-ai/claude-code/bin/claude.exe of a local npm install).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "../e2e/desktop_fixture.hpp"
#include "../e2e/host_process.hpp"
#include "../temp_dir.hpp"
#include "desktop_tools.hpp"

namespace lt::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The tool call the model asks for: long enough to press Esc in, and plain enough that the
// client's own checks let it run.
constexpr const char* LONG_TOOL = "timeout 47 tail -f /dev/null";

// A stand-in for the model's Messages API on 127.0.0.1: the prompt that carries "LTPROMPT" gets
// a Bash tool call, everything else a short text. One request per connection.
class StandInModel {
public:
  StandInModel() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StandInModel() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  int tool_calls() const { return tool_calls_; }

private:
  static std::string event(const char* name, const json& data) {
    return std::string("event: ") + name + "\ndata: " + data.dump() + "\n\n";
  }

  std::string answer(const json& request) {
    // Interactive sessions end the conversation with a system-role message: the prompt is the
    // last message of another role.
    json last;
    for (const json& m : request.value("messages", json::array()))
      if (m.value("role", "") != "system")
        last = m;
    bool bash = false;
    for (const json& t : request.value("tools", json::array()))
      bash = bash || t.value("name", "") == "Bash";
    const std::string text = last.dump();
    const bool tool = bash && text.find("LTPROMPT") != std::string::npos &&
                      text.find("tool_result") == std::string::npos;
    const std::string id = std::to_string(++answers_);
    std::string out =
        event("message_start", {{"type", "message_start"},
                                {"message",
                                 {{"id", "msg_lt" + id},
                                  {"type", "message"},
                                  {"role", "assistant"},
                                  {"model", request.value("model", "m")},
                                  {"content", json::array()},
                                  {"stop_reason", nullptr},
                                  {"stop_sequence", nullptr},
                                  {"usage", {{"input_tokens", 5}, {"output_tokens", 1}}}}}});
    if (tool) {
      ++tool_calls_;
      out += event("content_block_start", {{"type", "content_block_start"},
                                           {"index", 0},
                                           {"content_block",
                                            {{"type", "tool_use"},
                                             {"id", "toolu_lt" + id},
                                             {"name", "Bash"},
                                             {"input", json::object()}}}});
      out += event(
          "content_block_delta",
          {{"type", "content_block_delta"},
           {"index", 0},
           {"delta",
            {{"type", "input_json_delta"},
             {"partial_json", json{{"command", LONG_TOOL}, {"description", "warten"}}.dump()}}}});
    } else {
      out += event("content_block_start", {{"type", "content_block_start"},
                                           {"index", 0},
                                           {"content_block", {{"type", "text"}, {"text", ""}}}});
      out += event("content_block_delta", {{"type", "content_block_delta"},
                                           {"index", 0},
                                           {"delta", {{"type", "text_delta"}, {"text", "ok"}}}});
    }
    out += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
    out += event(
        "message_delta",
        {{"type", "message_delta"},
         {"delta", {{"stop_reason", tool ? "tool_use" : "end_turn"}, {"stop_sequence", nullptr}}},
         {"usage", {{"output_tokens", 1}}}});
    out += event("message_stop", {{"type", "message_stop"}});
    return out;
  }

  void serve() {
    while (!stopping_) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0)
        continue;
      std::string in;
      char buf[65536];
      std::size_t body_at = std::string::npos, length = 0;
      for (;;) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0)
          break;
        in.append(buf, static_cast<std::size_t>(n));
        if (body_at == std::string::npos && (body_at = in.find("\r\n\r\n")) != std::string::npos) {
          body_at += 4;
          std::string head = in.substr(0, body_at);
          for (char& ch : head)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          const auto at = head.find("content-length:");
          length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
        }
        if (body_at != std::string::npos && in.size() >= body_at + length)
          break;
      }
      std::string type = "application/json", body = "{}";
      if (in.rfind("POST /v1/messages/count_tokens", 0) == 0) {
        body = R"({"input_tokens":5})";
      } else if (in.rfind("POST /v1/messages", 0) == 0 && body_at != std::string::npos) {
        const json request = json::parse(in.substr(body_at), nullptr, false);
        if (!request.is_discarded()) {
          type = "text/event-stream";
          body = answer(request);
        }
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
      [[maybe_unused]] const ssize_t sent = ::write(c, reply.data(), reply.size());
      ::close(c);
    }
  }

  int fd_ = -1, port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tool_calls_{0}, answers_{0};
  std::thread thread_;
};

bool tool_running() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), {});
    for (char& c : cmd)
      if (c == '\0')
        c = ' ';
    if (cmd.rfind("timeout 47 tail", 0) == 0)
      return true;
  }
  return false;
}

TEST(RealClaudeCodeInterrupt, EscDuringAToolCallTakesThePanelOutOfWorking) {
  const char* client = std::getenv("LT_CLAUDE_CODE");
  if (client == nullptr || *client == '\0')
    GTEST_SKIP() << "LT_CLAUDE_CODE is not set";
  DesktopDisplay display{DisplayOptions{1280, 800, true, true}};
  ASSERT_TRUE(display.ok()) << display.error();
  StandInModel model;

  TempDir home;
  const fs::path work = home / "work";
  fs::create_directories(work);
  fs::create_directories(home / ".local/bin");
  fs::create_symlink(client, home / ".local/bin/claude");
  // Welcome done, the folder trusted and the stand-in's key accepted: no dialog before the prompt.
  write_file(home / ".claude.json",
             json{{"hasCompletedOnboarding", true},
                  {"projects",
                   {{work.string(),
                     {{"hasTrustDialogAccepted", true}, {"hasCompletedProjectOnboarding", true}}}}},
                  {"customApiKeyResponses",
                   {{"approved", {"00000000000000000000"}}, {"rejected", json::array()}}}}
                 .dump());

  HostOptions options;
  options.headless = false;
  options.home = home.path();
  options.env = {{"PATH", "/usr/bin:/bin"}};
  HostProcess host(options);
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  ASSERT_TRUE(host.wait_for_stderr("lumatrellis: Plugin bei Claude Code angemeldet\n",
                                   std::chrono::seconds(60)))
      << host.stderr_text();
  ASSERT_EQ(host.post("/always", R"({"on":true})").status, 200);

  const fs::path script = home / "run-claude";
  write_file(script, "#!/bin/sh\ncd '" + work.string() + "'\nexport HOME='" + home.path().string() +
                         "' ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(model.port()) +
                         " ANTHROPIC_API_KEY=sk-ant-lt-000000000000000000000000\n"
                         "unset CLAUDE_PID CLAUDE_CODE_SESSION_ID\n"
                         "exec claude --permission-mode default --allowedTools Bash\n");
  fs::permissions(script, fs::perms::owner_all);
  const Spawned xterm({"xterm", "-geometry", "100x30+40+30", "-title", "claude-terminal", "-e",
                       "env", "PATH=" + (home / ".local/bin").string() + ":/usr/bin:/bin",
                       script.string()});
  ASSERT_GT(xterm.pid(), 0);
  const std::string terminal = shown_window_named("claude-terminal");
  ASSERT_FALSE(terminal.empty());

  // The client keeps its pid -> session map entry from its first hook on.
  std::string session;
  ASSERT_TRUE(eventually(
      [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(host.data_dir() / "sessions", ec)) {
          const std::string text = read_file(entry.path()); // the session id, then a line more
          if (entry.path().filename().string()[0] != '.')
            session = text.substr(0, text.find('\n'));
        }
        return !session.empty();
      },
      60s))
      << host.stderr_text();
  std::this_thread::sleep_for(2s); // the prompt takes keys once it is drawn
  run_tool({"xdotool", "windowactivate", "--sync", terminal});
  run_tool({"xdotool", "type", "--delay", "20", "LTPROMPT bitte warten"});
  run_tool({"xdotool", "key", "Return"});

  const std::string body = json{{"session", session}}.dump();
  ASSERT_TRUE(eventually(tool_running, 60s)) << "the tool call did not start";
  const std::string working = host.post("/status", body).body;
  EXPECT_THAT(working, testing::HasSubstr(R"("gate":"open")"));
  EXPECT_THAT(working, testing::HasSubstr(R"("visible":true)"));
  std::string panel;
  ASSERT_TRUE(eventually([&] {
    return !(panel = window_with_role("lumatrellis", "trell-1")).empty();
  })) << host.stderr_text();

  run_tool({"xdotool", "key", "Escape"});
  EXPECT_TRUE(eventually([&] { return !tool_running(); }, 10s)) << "the client kept the tool";
  EXPECT_TRUE(eventually(
      [&] {
        return host.post("/status", body).body.find(R"("gate":"closed")") != std::string::npos;
      },
      10s))
      << host.post("/status", body).body;
  EXPECT_THAT(host.post("/status", body).body, testing::HasSubstr(R"("visible":false)"));
  EXPECT_TRUE(eventually([&] {
    return property(panel, "_NET_WM_WINDOW_OPACITY").find("= 0\n") != std::string::npos;
  })) << "the panel still shows: "
      << property(panel, "_NET_WM_WINDOW_OPACITY");
  EXPECT_EQ(model.tool_calls(), 1);
}

} // namespace
} // namespace lt::test
