// Hook server figures against a running host: requests per second and latency of "/status" (an
// answer built from memory) and "/turn/start" (a counted turn, so every request saves
// "state.json"), over one keep-alive connection and over 16 concurrent ones, and the host's
// resident memory before and after 100,000 requests.
//
// Usage: hook_server_bench PORT HOST_PID   (bench/hook_server.sh starts the host for it)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/http_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using lt::test::http_request_text;
using lt::test::HttpConnection;

std::uint16_t g_port = 0;

std::string request(const std::string& target, const std::string& body) {
  return http_request_text("POST", target, "127.0.0.1:" + std::to_string(g_port), body);
}

long rss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Sends `count` requests over keep-alive connections, opening a new one whenever the host closes
// one (it ends a connection after 1000 requests); appends each latency in microseconds.
bool run_client(const std::string& req, int count, std::vector<double>& latencies) {
  auto c = std::make_unique<HttpConnection>(g_port);
  for (int i = 0; i < count; ++i) {
    const auto t0 = Clock::now();
    auto r = c->exchange(req);
    if (r.status == 0) { // closed by the host: one more try on a new connection
      c = std::make_unique<HttpConnection>(g_port);
      r = c->exchange(req);
    }
    const auto t1 = Clock::now();
    if (r.status != 200 && r.status != 204)
      return false;
    latencies.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  return true;
}

void report(const char* what, int clients, std::vector<double> lat, double seconds) {
  std::sort(lat.begin(), lat.end());
  auto pct = [&](double p) { return lat[static_cast<std::size_t>(p * (lat.size() - 1))]; };
  std::printf("%-12s %2d client%s %7zu req  %9.0f req/s  p50 %8.1f us  p99 %8.1f us\n", what,
              clients, clients == 1 ? " " : "s", lat.size(), lat.size() / seconds, pct(0.50),
              pct(0.99));
}

void measure(const char* what, const std::string& req, int clients, int per_client) {
  std::vector<std::vector<double>> lat(clients);
  std::atomic<bool> ok{true};
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      lat[i].reserve(per_client);
      if (!run_client(req, per_client, lat[i]))
        ok = false;
    });
  }
  for (auto& t : threads)
    t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!ok) {
    std::printf("%-12s %2d clients: requests failed\n", what, clients);
    return;
  }
  std::vector<double> all;
  for (auto& l : lat)
    all.insert(all.end(), l.begin(), l.end());
  report(what, clients, std::move(all), seconds);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PORT HOST_PID\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  g_port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int pid = std::atoi(argv[2]);

  const std::string status = request("/status", R"({"session":"bench"})");
  const std::string turn_start = request("/turn/start", R"({"session":"bench","pid":1})");
  {
    HttpConnection c(g_port);
    if (c.exchange(request("/arm", R"({"session":"bench"})")).status != 200) {
      std::fprintf(stderr, "host does not answer on port %u\n", g_port);
      return 1;
    }
  }

  // Warm-up, so the first figures do not carry the host's first-use costs.
  measure("(warm-up)", status, 1, 2000);

  const long rss_before = rss_kib(pid);
  measure("/status", status, 1, 20000);
  measure("/turn/start", turn_start, 1, 1000);
  measure("/status", status, 16, 2500);
  measure("/turn/start", turn_start, 16, 100);

  // Up to 100,000 requests in all, the rest as short connections of 10 requests each.
  const int done = 2000 + 20000 + 1000 + 16 * 2500 + 16 * 100;
  const int rest = 100000 - done;
  std::vector<double> lat;
  for (int i = 0; i < rest / 10; ++i)
    run_client(status, 10, lat);
  std::this_thread::sleep_for(std::chrono::seconds(3)); // idle connections time out
  const long rss_after = rss_kib(pid);
  std::printf("host RSS: %ld KiB before, %ld KiB after 100,000 requests (%+ld KiB)\n", rss_before,
              rss_after, rss_after - rss_before);
  return 0;
}
