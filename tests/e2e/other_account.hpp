#pragma once
// Another account of the machine against a running host: shell scripts run by the account nobody
// through runuser (the caller must be root), which reach the host with bash's /dev/tcp.
//
//   if (!can_run_as_nobody()) GTEST_SKIP() << ...;
//   ToolRun run = run_as_nobody("exec 3<>/dev/tcp/127.0.0.1/$1 ...", {port});
//   ConnectFlood flood(host.port(), 8, std::chrono::seconds(10)); // runs beside the caller
//   ... flood.wait() ... flood.connections()
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tool_run.hpp"

namespace lt::test {

// Whether this process can run a program as the account nobody (root, and runuser is there).
bool can_run_as_nobody();

// Runs `script` with bash as the account nobody, with `args` as $1, $2, ...; it and everything it
// started are killed after `limit`.
ToolRun run_as_nobody(const std::string& script, const std::vector<std::string>& args,
                      std::chrono::seconds limit = std::chrono::seconds(30));

// Connections to 127.0.0.1:`port` opened and closed again at once, as fast as `loops` shell
// loops of the account nobody can, for `duration`; starts at once and runs beside the caller.
class ConnectFlood {
public:
  ConnectFlood(std::uint16_t port, int loops, std::chrono::seconds duration);
  ~ConnectFlood();
  ConnectFlood(const ConnectFlood&) = delete;
  ConnectFlood& operator=(const ConnectFlood&) = delete;

  // Waits for the flood to end (at most `duration` and half a minute).
  void wait();
  // After wait(): the connections made; -1 when the flood could not run.
  long connections() const { return connections_; }

private:
  std::thread runner_;
  long connections_ = -1;
};

} // namespace lt::test
