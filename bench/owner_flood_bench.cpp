// The owner's requests while another account floods the host with connections that are opened and
// closed at once (8 shell loops of the account nobody for 10 s, as fast as they go), on a kernel
// with TCP socket diagnostics and on one without (the shim of tests/shims preloaded into the
// host, which then finds the owner of a connection in the tables under /proc/net). Twenty
// "/status" requests of the owner during the flood, one every 450 ms, each on a connection of its
// own: how many are answered within 2 s, and the latencies (p50, p99) of those answered within
// 30 s; then one "/status" right after the flood, waited for up to 3 minutes.
//
// Usage: owner_flood_bench [HOST_BINARY]   (bench/owner_flood.sh; needs root and runuser)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/e2e/host_process.hpp"
#include "../tests/e2e/other_account.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using lt::test::HostOptions;
using lt::test::HostProcess;

constexpr auto FLOOD = std::chrono::seconds(10);
constexpr int FLOOD_LOOPS = 8;
constexpr int OWNER_REQUESTS = 20;
constexpr auto OWNER_PAUSE = std::chrono::milliseconds(450);
constexpr double ANSWERED_WITHIN_MS = 2000;
constexpr int WAIT_DURING_MS = 30000;
constexpr int WAIT_AFTER_MS = 180000;

// The latency of one owner "/status" in milliseconds; negative when no answer came within
// `limit_ms`.
double owner_status_ms(std::uint16_t port, int limit_ms) {
  const auto t0 = Clock::now();
  lt::test::HttpConnection c(port, limit_ms);
  const auto r = c.exchange(lt::test::http_request_text(
      "POST", "/status", "127.0.0.1:" + std::to_string(port), R"({"session":"owner"})"));
  if (r.status != 200)
    return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(std::vector<double> sorted, double p) {
  if (sorted.empty())
    return -1;
  std::sort(sorted.begin(), sorted.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

void run(const std::string& binary, bool without_diagnostics) {
  std::printf("== %s\n", without_diagnostics ? "without TCP socket diagnostics (shim)"
                                             : "with TCP socket diagnostics");
  HostOptions options;
  if (!binary.empty())
    options.binary = binary;
  if (without_diagnostics)
    options.env = {{"LD_PRELOAD", LT_NO_TCP_DIAG_SHIM}};
  HostProcess host(options);
  if (host.wait_for_port() == 0) {
    std::printf("  the host did not start\n");
    return;
  }
  const double quiet = owner_status_ms(host.port(), WAIT_DURING_MS);

  lt::test::ConnectFlood flood(host.port(), FLOOD_LOOPS, FLOOD);
  std::this_thread::sleep_for(OWNER_PAUSE);
  std::mutex mutex;
  std::vector<double> latencies;
  std::vector<std::thread> owners;
  for (int i = 0; i < OWNER_REQUESTS; ++i) {
    owners.emplace_back([&] {
      const double ms = owner_status_ms(host.port(), WAIT_DURING_MS);
      std::lock_guard lock(mutex);
      latencies.push_back(ms);
    });
    std::this_thread::sleep_for(OWNER_PAUSE);
  }
  flood.wait();
  const double after = owner_status_ms(host.port(), WAIT_AFTER_MS);
  for (auto& t : owners)
    t.join();

  std::vector<double> answered;
  int within = 0;
  for (const double ms : latencies) {
    if (ms < 0)
      continue;
    answered.push_back(ms);
    within += ms <= ANSWERED_WITHIN_MS ? 1 : 0;
  }
  std::printf("  flood: %d loops of the account nobody for %lld s, %ld connections\n", FLOOD_LOOPS,
              static_cast<long long>(FLOOD.count()), flood.connections());
  std::printf("  owner /status before the flood: %.1f ms\n", quiet);
  std::printf("  owner /status during the flood: %d of %d answered within 2 s (%zu within 30 s)",
              within, OWNER_REQUESTS, answered.size());
  if (answered.size() == latencies.size())
    std::printf("; p50 %.1f ms, p99 %.1f ms\n", percentile(answered, 0.5),
                percentile(answered, 0.99));
  else
    std::printf("; p99 over 30000 ms\n");
  if (after < 0)
    std::printf("  owner /status right after the flood: no answer within %d s\n",
                WAIT_AFTER_MS / 1000);
  else
    std::printf("  owner /status right after the flood: %.1f ms\n", after);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (!lt::test::can_run_as_nobody()) {
    std::printf("needs root and runuser to flood the host as the account nobody\n");
    return 1;
  }
  const std::string binary = argc > 1 ? argv[1] : "";
  run(binary, false);
  run(binary, true);
  return 0;
}
