#include "other_account.hpp"

#include <sstream>
#include <unistd.h>

namespace lt::test {

namespace {
const char* const RUNUSER = "/usr/sbin/runuser";
}

bool can_run_as_nobody() {
  return ::geteuid() == 0 && ::access(RUNUSER, X_OK) == 0 && ::access("/bin/bash", X_OK) == 0;
}

ToolRun run_as_nobody(const std::string& script, std::chrono::seconds limit) {
  // timeout ends the script's whole process group, its background loops included.
  return run_tool(RUNUSER,
                  {"-u", "nobody", "--", "timeout", "-s", "KILL", std::to_string(limit.count()),
                   "/bin/bash", "-c", script},
                  {}, std::nullopt, limit + std::chrono::seconds(5));
}

ConnectFlood::ConnectFlood(std::uint16_t port, int loops, std::chrono::seconds duration) {
  // Each loop prints how many connections it made; a connect that fails is passed over.
  const std::string script =
      "end=$((SECONDS + " + std::to_string(duration.count()) + "))\n"
      "for ((i = 0; i < " + std::to_string(loops) + "; i++)); do\n"
      "  ( n=0\n"
      "    while ((SECONDS < end)); do\n"
      "      exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + " && n=$((n + 1))\n"
      "      exec 3>&-\n"
      "    done 2>/dev/null\n"
      "    echo $n ) &\n"
      "done\n"
      "wait\n";
  runner_ = std::thread([this, script, duration] {
    const ToolRun run = run_as_nobody(script, duration + std::chrono::seconds(30));
    long total = 0;
    std::istringstream counts(run.out);
    for (long n; counts >> n;)
      total += n;
    connections_ = run.exit_code == 0 ? total : -1;
  });
}

ConnectFlood::~ConnectFlood() {
  wait();
}

void ConnectFlood::wait() {
  if (runner_.joinable())
    runner_.join();
}

} // namespace lt::test
