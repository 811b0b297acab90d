#pragma once
// A stand-in for the model's Messages API on 127.0.0.1, for the real Claude Code client with
// ANTHROPIC_BASE_URL pointing at it. The last message of the conversation (system-role messages
// left out) decides the answer, unless it carries a tool result:
//   "LTPROMPT", "<bash-input>trell"  a Bash tool call of LONG_TOOL (the second is the output of
//                                `!trell`, which the client answers with a turn of its own);
//   anything else                a short text that ends the turn.
// One request per connection.
#include <atomic>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace lt::test {

// The tool call the model asks for: long enough to look at the running turn, and plain enough
// that the client's own checks let it run.
inline constexpr const char* LONG_TOOL = "timeout 47 tail -f /dev/null";

class StandInModel {
public:
  StandInModel();
  ~StandInModel();
  StandInModel(const StandInModel&) = delete;
  StandInModel& operator=(const StandInModel&) = delete;

  int port() const { return port_; }
  // The tool calls answered so far.
  int bash_calls() const { return bash_calls_; }

private:
  std::string answer(const nlohmann::json& request);
  void serve();

  int fd_ = -1, port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> bash_calls_{0}, answers_{0};
  std::thread thread_;
};

// Whether LONG_TOOL runs on this machine.
bool long_tool_running();

} // namespace lt::test
