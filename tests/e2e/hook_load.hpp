#pragma once
// Many hook clients at once against a running host, each posting "/turn/start" for one armed
// session on a fresh connection per request (as `trell hook` does), until the host is ended by a
// signal. What they were told is compared afterwards with what the host left in "state.json".
//
//   HostProcess host;
//   ... arm "load" ...
//   TurnStartLoad load(host.port(), 256, "load");
//   load.run_for(std::chrono::seconds(5), [&] { ::kill(host.pid(), SIGKILL); });
//   EXPECT_GE(turns on disk, load.acknowledged());
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lt::test {

class TurnStartLoad {
public:
  // `answer_limit_ms`: how long a client waits to connect, to send and for the answer.
  TurnStartLoad(std::uint16_t port, int clients, std::string session, int answer_limit_ms = 5000);

  // Runs the clients for `duration`, then calls `end_host` (which signals the host) while they
  // go on, and returns once every client has seen the host gone.
  void run_for(std::chrono::milliseconds duration, const std::function<void()>& end_host);

  // Answers 204: each is a turn the host said it counted.
  long acknowledged() const { return acknowledged_; }
  // Requests that failed (no answer in time, refused, reset, another status) before `end_host`.
  long errors() const { return errors_; }
  // Latencies of the answered requests that began before `end_host`, in milliseconds.
  const std::vector<double>& latencies_ms() const { return latencies_; }

private:
  std::uint16_t port_;
  int clients_;
  std::string request_;
  int answer_limit_ms_;
  long acknowledged_ = 0;
  long errors_ = 0;
  std::vector<double> latencies_;
};

// The "turns_today" of a state file; -1 when it cannot be read.
long turns_on_disk(const std::string& state_path);

} // namespace lt::test
