#include "other_account.hpp"

#include <sstream>
#include <unistd.h>

namespace lt::test {

namespace {

const char* const RUNUSER = "/usr/sbin/runuser";

// $1 port, $2 loops, $3 seconds. Each loop prints how many connections it made; a connect that
// fails is passed over.
const char* const FLOOD_SCRIPT = R"(end=$((SECONDS + $3))
for ((i = 0; i < $2; i++)); do
  ( n=0
    while ((SECONDS < end)); do
      exec 3<>"/dev/tcp/127.0.0.1/$1" && n=$((n + 1))
      exec 3>&-
    done 2>/dev/null
    echo $n ) &
done
wait
)";

} // namespace

bool can_run_as_nobody() {
  return ::geteuid() == 0 && ::access(RUNUSER, X_OK) == 0 && ::access("/bin/bash", X_OK) == 0;
}

ToolRun run_as_nobody(const std::string& script, const std::vector<std::string>& args,
                      std::chrono::seconds limit) {
  // timeout ends the script's whole process group, its background loops included.
  std::vector<std::string> words = {"-u", "nobody", "--", "timeout", "-s", "KILL"};
  words.push_back(std::to_string(limit.count()));
  words.insert(words.end(), {"/bin/bash", "-c", script, "bash"}); // "bash" is $0
  words.insert(words.end(), args.begin(), args.end());
  return run_tool(RUNUSER, words, {}, std::nullopt, limit + std::chrono::seconds(5));
}

ConnectFlood::ConnectFlood(std::uint16_t port, int loops, std::chrono::seconds duration) {
  runner_ = std::thread([this, port, loops, duration] {
    const ToolRun run = run_as_nobody(
        FLOOD_SCRIPT,
        {std::to_string(port), std::to_string(loops), std::to_string(duration.count())},
        duration + std::chrono::seconds(30));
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
