// Hook server figures against a running host: requests per second and latency of "/status" (an
// answer built from memory) and "/turn/start" (a counted turn, so every request saves
// "state.json"), over one keep-alive connection and over 16 concurrent ones, and the host's
// resident memory before and after 100,000 requests; then the host's thread count and resident
// memory around a burst of 64 clients at once and around 300 clients that trickle their requests.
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
#include <sys/resource.h>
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

// A number from /proc/<pid>/status ("VmRSS:", "Threads:").
long status_field(int pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0)
      return std::atol(line.c_str() + name.size());
  }
  return -1;
}
long rss_kib(int pid) {
  return status_field(pid, "VmRSS:");
}
long threads_of(int pid) {
  return status_field(pid, "Threads:");
}

void print_host(const char* when, int pid) {
  std::printf("  %-34s threads %4ld   RSS %7ld KiB\n", when, threads_of(pid), rss_kib(pid));
}

// 64 clients at once, each with 50 requests on connections of its own.
void burst(const std::string& req, int pid) {
  std::vector<std::thread> clients;
  std::atomic<long> peak_threads{0};
  std::atomic<bool> running{true};
  std::thread watch([&] {
    while (running) {
      peak_threads = std::max(peak_threads.load(), threads_of(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  for (int i = 0; i < 64; ++i) {
    clients.emplace_back([&] {
      for (int k = 0; k < 50; ++k) {
        HttpConnection c(g_port);
        c.exchange(req);
      }
    });
  }
  for (auto& t : clients)
    t.join();
  running = false;
  watch.join();
  std::printf("  %-34s threads %4ld\n", "during the burst (most)", peak_threads.load());
}

// 300 connections that send a header byte every 100 ms for 3 s; a hook meanwhile.
void slow_clients(const std::string& req, int pid) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<std::unique_ptr<HttpConnection>> slow;
  for (int i = 0; i < 300; ++i) {
    slow.push_back(std::make_unique<HttpConnection>(g_port));
    slow.back()->send("POST /status HTTP/1.1\r\n");
  }
  std::vector<double> hook_ms;
  long peak_threads = 0;
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < end) {
    for (auto& c : slow)
      c->send("X");
    peak_threads = std::max(peak_threads, threads_of(pid));
    const auto t0 = Clock::now();
    HttpConnection hook(g_port, 5000);
    const int status = hook.exchange(req).status;
    hook_ms.push_back(status == 200 ? std::chrono::duration<double, std::milli>(Clock::now() - t0).count()
                                    : -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::sort(hook_ms.begin(), hook_ms.end());
  std::printf("  %-34s threads %4ld   hook answered in %.1f ms (median), %.1f ms (slowest)%s\n",
              "with 300 slow clients (most)", peak_threads, hook_ms[hook_ms.size() / 2],
              hook_ms.back(), hook_ms.front() < 0 ? ", some never" : "");
  slow.clear();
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

  std::printf("host threads and memory:\n");
  print_host("before", pid);
  burst(status, pid);
  print_host("right after the burst of 64", pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  print_host("3 s after the burst", pid);
  slow_clients(status, pid);
  print_host("right after the slow clients", pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  print_host("3 s after the slow clients", pid);
  return 0;
}
