// Hook server figures, each against a headless host of its own in a temporary HOME:
//  - requests per second and latency of "/status" (an answer built from memory) and "/turn/start"
//    (a counted turn, so every request saves "state.json"), over one keep-alive connection and
//    over 16 concurrent ones, and the host's resident memory before and after 100,000 requests;
//  - "/status" alone and beside a client that sends "/turn/start" without pause;
//  - "/turn/start" over one connection against a loop that writes, fsyncs and renames a file of
//    the size of "state.json", with and without the fsync of its folder that a save does;
//  - 16, 64 and 256 clients posting "/turn/start" on a connection each per request: errors, p50,
//    p99, and the turns on disk against those acknowledged after SIGTERM and after SIGKILL;
//  - the host's resident memory over 100,000 requests: 16 sessions shown and hidden again and
//    again; sessions that start and end; sessions that start and are never ended (kept by design);
//  - the host's thread count and resident memory around a burst of 64 clients at once and around
//    300 clients that trickle their requests.
//
// Usage: hook_server_bench [HOST_BINARY] [SECTION...]   (bench/hook_server.sh; default: this
// build's host and every section: requests, beside, loop, clients, memory)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "../tests/e2e/hook_load.hpp"
#include "../tests/e2e/host_process.hpp"
#include "../tests/http_client.hpp"
#include "base/private_files.hpp"
#include "domain/store.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using lt::test::HostProcess;
using lt::test::http_request_text;
using lt::test::HttpConnection;

std::uint16_t g_port = 0;
std::filesystem::path g_binary; // empty: this build's host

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

double percentile(std::vector<double>& sorted, double p) {
  return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(p * (sorted.size() - 1))];
}

struct Latency {
  double p50 = 0, p99 = 0; // microseconds
};

Latency report(const char* what, int clients, std::vector<double> lat, double seconds) {
  std::sort(lat.begin(), lat.end());
  const Latency l{percentile(lat, 0.50), percentile(lat, 0.99)};
  std::printf("%-12s %2d client%s %7zu req  %9.0f req/s  p50 %8.1f us  p99 %8.1f us\n", what,
              clients, clients == 1 ? " " : "s", lat.size(), lat.size() / seconds, l.p50, l.p99);
  return l;
}

Latency measure(const char* what, const std::string& req, int clients, int per_client) {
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
    return {};
  }
  std::vector<double> all;
  for (auto& l : lat)
    all.insert(all.end(), l.begin(), l.end());
  return report(what, clients, std::move(all), seconds);
}

const char* file_system_of(const std::filesystem::path& dir) {
  struct statfs fs {};
  if (::statfs(dir.c_str(), &fs) != 0)
    return "unknown";
  switch (fs.f_type) {
  case 0xEF53: return "ext4";
  case 0x01021994: return "tmpfs";
  case 0x58465342: return "xfs";
  case 0x9123683E: return "btrfs";
  case 0x794C7630: return "overlay";
  default: return "other";
  }
}

// A headless host in a temporary HOME with `session` armed. Ends the bench when it does not start.
std::unique_ptr<HostProcess> start_host(const std::string& session) {
  lt::test::HostOptions options;
  options.binary = g_binary;
  auto host = std::make_unique<HostProcess>(options);
  g_port = host->wait_for_port();
  if (g_port == 0 || host->post("/arm", R"({"session":")" + session + R"("})").status != 200) {
    std::fprintf(stderr, "the host did not start: %s\n", host->stderr_text().c_str());
    std::exit(1);
  }
  return host;
}

// Latencies in microseconds of `count` requests over one keep-alive connection, while `beside`
// (when not empty) is sent without pause over another; `sent` counts the requests beside.
std::vector<double> timed_beside(const std::string& req, int count, const std::string& beside,
                                 long& sent) {
  std::atomic<bool> busy{!beside.empty()};
  std::atomic<long> done{0};
  std::thread other([&] {
    if (!busy)
      return;
    auto c = std::make_unique<HttpConnection>(g_port);
    while (busy) {
      const int status = c->exchange(beside).status;
      if (status != 200 && status != 204)
        c = std::make_unique<HttpConnection>(g_port); // closed after its 1000th request
      else
        ++done;
    }
  });
  std::vector<double> lat;
  run_client(req, count, lat);
  busy = false;
  other.join();
  sent += done;
  return lat;
}

// "/status" over one keep-alive connection alone, beside a second client that sends "/status"
// without pause (what any second busy client costs on this machine) and beside one that sends
// "/turn/start" without pause (a change and its save every request). The three take turns in
// rounds, so that the machine's load changing meanwhile falls on each of them alike.
void status_beside_saves() {
  auto host = start_host("bench");
  const std::string status = request("/status", R"({"session":"bench"})");
  const std::string turn_start = request("/turn/start", R"({"session":"bench","pid":1})");
  measure("(warm-up)", status, 1, 2000);
  constexpr int ROUNDS = 4, PER_ROUND = 5000;
  const std::string* beside[] = {nullptr, &status, &turn_start};
  const char* names[] = {"/status alone", "/status beside /status", "/status beside /turn/start"};
  std::vector<double> lat[3];
  long sent[3] = {0, 0, 0};
  for (int round = 0; round < ROUNDS; ++round) {
    for (int k = 0; k < 3; ++k) {
      auto l = timed_beside(status, PER_ROUND, beside[k] ? *beside[k] : std::string(), sent[k]);
      lat[k].insert(lat[k].end(), l.begin(), l.end());
    }
  }
  Latency l[3];
  for (int k = 0; k < 3; ++k) {
    std::sort(lat[k].begin(), lat[k].end());
    l[k] = {percentile(lat[k], 0.5), percentile(lat[k], 0.99)};
    std::printf("%-27s %6zu req  p50 %7.1f us  p99 %7.1f us  (%ld requests beside)\n", names[k],
                lat[k].size(), l[k].p50, l[k].p99, sent[k]);
  }
  std::printf("  /status p99 beside a /turn/start client: %.2fx alone (goal <= 2x); beside a "
              "/status client: %.2fx alone\n",
              l[0].p99 > 0 ? l[2].p99 / l[0].p99 : 0.0, l[0].p99 > 0 ? l[1].p99 / l[0].p99 : 0.0);
}

// Writes `bytes` to a new file in `dir`, fsyncs and renames it over "loop.json" `runs` times, and
// with `folder` fsyncs the folder after the rename too, as a save of "state.json" does (without it
// the rename may be lost in a crash); appends each run's time in microseconds.
bool write_loop(const std::filesystem::path& dir, const std::string& bytes, bool folder, int runs,
                std::vector<double>& us) {
  const auto tmp = dir / "loop.json.tmp", target = dir / "loop.json";
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = dir_fd >= 0;
  for (int i = 0; ok && i < runs; ++i) {
    const auto t0 = Clock::now();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ok = fd >= 0 &&
         ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
         ::fsync(fd) == 0 && ::close(fd) == 0 && ::rename(tmp.c_str(), target.c_str()) == 0 &&
         (!folder || ::fsync(dir_fd) == 0);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  if (dir_fd >= 0)
    ::close(dir_fd);
  return ok;
}

// `clients` clients posting "/turn/start" for 5 s, then the host is ended with `signal`.
void turn_start_load(int clients, int signal) {
  auto host = start_host("load");
  lt::test::TurnStartLoad load(g_port, clients, "load");
  load.run_for(std::chrono::seconds(5), [&] { ::kill(host->pid(), signal); });
  host->wait_exit(std::chrono::seconds(20));
  std::vector<double> lat = load.latencies_ms();
  std::sort(lat.begin(), lat.end());
  const long on_disk = lt::test::turns_on_disk((host->data_dir() / "state.json").string());
  const long missing = std::max(0L, load.acknowledged() - on_disk);
  std::printf("  %3d clients  %-7s %6zu answered  errors %4ld  p50 %7.1f ms  p99 %7.1f ms  "
              "on disk %6ld  acknowledged %6ld  missing %ld\n",
              clients, signal == SIGKILL ? "SIGKILL" : "SIGTERM", lat.size(), load.errors(),
              percentile(lat, 0.5), percentile(lat, 0.99), on_disk, load.acknowledged(), missing);
}

// The host's resident memory every 20,000 of `steps` * 20,000 requests from 16 clients, a
// connection per request, and its growth per request after the first 20,000;
// `request_for(client, i)` gives a client's i-th request.
void memory_over_requests(const char* what, int steps,
                          const std::function<std::string(int client, int i)>& request_for) {
  auto host = start_host("keep");
  const int pid = host->pid();
  constexpr int CLIENTS = 16, PER_STEP = 20000;
  std::printf("host RSS over %d requests, %s:\n  %7d requests  RSS %7ld KiB\n", steps * PER_STEP,
              what, 0, rss_kib(pid));
  long first = 0;
  long rss = 0;
  for (int step = 1; step <= steps; ++step) {
    std::vector<std::thread> clients;
    std::atomic<long> failed{0};
    for (int k = 0; k < CLIENTS; ++k) {
      clients.emplace_back([&, k] {
        std::vector<double> ignored;
        for (int i = 0; i < PER_STEP / CLIENTS; ++i) {
          const int n = (step - 1) * (PER_STEP / CLIENTS) + i;
          if (!run_client(request_for(k, n), 1, ignored))
            ++failed;
        }
      });
    }
    for (auto& t : clients)
      t.join();
    rss = rss_kib(pid);
    if (step == 1)
      first = rss;
    std::printf("  %7d requests  RSS %7ld KiB  (%+ld KiB since 20,000)%s\n", step * PER_STEP,
                rss, rss - first, failed ? "  some failed" : "");
  }
  std::printf("  after the first 20,000: %+.1f bytes per request\n",
              (rss - first) * 1024.0 / ((steps - 1) * PER_STEP));
}

void memory_over_requests() {
  const char* cycle[] = {"/arm", "/turn/resume", "/turn/interrupt"};
  memory_over_requests("16 sessions, each shown and hidden again and again (/arm, /turn/resume, "
                       "/turn/interrupt)",
                       5, [&](int k, int i) {
                         return request(cycle[i % 3], R"({"session":"mem-)" + std::to_string(k) +
                                                          R"(","pid":1})");
                       });
  const char* lifetime[] = {"/arm", "/turn/start", "/session/end"};
  memory_over_requests("a new session every 3 requests, ended by its client (/arm, /turn/start, "
                       "/session/end)",
                       5, [&](int k, int i) {
                         return request(lifetime[i % 3], R"({"session":"life-)" +
                                                             std::to_string(k) + "-" +
                                                             std::to_string(i / 3) +
                                                             R"(","pid":1})");
                       });
  // Sessions are kept until their client ends them or their process is gone (pid 1 never is):
  // this memory is the sessions' own, and grows with their number by design.
  memory_over_requests("a new session every request, never ended (/arm; kept by design)", 2,
                       [&](int k, int i) {
                         return request("/arm", R"({"session":"new-)" + std::to_string(k) + "-" +
                                                    std::to_string(i) + R"(","pid":1})");
                       });
}

// Latency of single requests over one and 16 connections, memory over 100,000 of them, and the
// host's threads and memory around bursts and slow clients.
void requests_and_threads() {
  auto host = start_host("bench");
  const int pid = host->pid();
  std::printf("state.json on a %s file system\n", file_system_of(host->data_dir()));

  const std::string status = request("/status", R"({"session":"bench"})");
  const std::string turn_start = request("/turn/start", R"({"session":"bench","pid":1})");
  // Warm-up, so the first figures do not carry the host's first-use costs.
  measure("(warm-up)", status, 1, 2000);

  const long rss_before = rss_kib(pid);
  measure("/status", status, 1, 20000);
  measure("/turn/start", turn_start, 1, 300);
  measure("/status", status, 16, 2500);
  measure("/turn/start", turn_start, 16, 30);

  // Up to 100,000 requests in all, the rest as short connections of 10 requests each.
  const int done = 2000 + 20000 + 300 + 16 * 2500 + 16 * 30;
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
}

// "/turn/start" over one keep-alive connection against the write loops, in the same folder and
// with the bytes of the host's own "state.json", taking turns in rounds so that the disk's load
// changing meanwhile falls on each of them alike.
void turn_start_against_write_loop() {
  auto host = start_host("bench");
  const std::string turn_start = request("/turn/start", R"({"session":"bench","pid":1})");
  measure("(warm-up)", turn_start, 1, 100);
  const std::string bytes =
      lt::read_whole_file(host->data_dir() / "state.json", lt::MAX_STATE_FILE).value_or("{}");
  const lt::Persisted record = lt::parse_persisted(bytes).value_or(lt::default_persisted());
  constexpr int ROUNDS = 25, TURNS = 40, WRITES = 20;
  std::vector<double> turn, durable, plain, saves;
  bool ok = true;
  std::uint64_t number = 0;
  for (int round = 0; round < ROUNDS && ok; ++round) {
    ok = run_client(turn_start, TURNS, turn) &&
         write_loop(host->data_dir(), bytes, true, WRITES, durable) &&
         write_loop(host->data_dir(), bytes, false, WRITES, plain);
    // The host's own save function, called here without the server and its threads.
    for (int i = 0; ok && i < WRITES; ++i) {
      const auto t0 = Clock::now();
      ok = lt::write_state_file(host->data_dir() / "loop-state.json", record, ++number).ok();
      saves.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  if (!ok) {
    std::printf("/turn/start against the write loop: failed\n");
    return;
  }
  const auto line = [](const char* what, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    std::printf("%-52s %5zu runs  p50 %7.1f us  p99 %8.1f us\n", what, us.size(),
                percentile(us, 0.5), percentile(us, 0.99));
    return percentile(us, 0.5);
  };
  char loop_name[64];
  std::snprintf(loop_name, sizeof loop_name, "write loop (%zu bytes, fsync, rename, fsync folder)",
                bytes.size());
  const double t = line("/turn/start (1 client, keep-alive)", turn);
  const double d = line(loop_name, durable);
  const double p = line("write loop without the folder's fsync", plain);
  line("the host's save of the same record, called directly", saves);
  std::printf("  /turn/start p50 = %.2fx the loop with the folder's fsync, as a save does (goal <= "
              "1.5x); %.2fx the loop without\n",
              d > 0 ? t / d : 0.0, p > 0 ? t / p : 0.0);
}

} // namespace

// The parts of the run, in the order they run; naming some runs only those.
constexpr const char* SECTIONS[] = {"requests", "beside", "loop", "clients", "memory"};

bool is_section(const std::string& name) {
  return std::find(std::begin(SECTIONS), std::end(SECTIONS), name) != std::end(SECTIONS);
}

int main(int argc, char** argv) {
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    if (is_section(argv[i]))
      chosen.emplace_back(argv[i]);
    else if (i == 1)
      g_binary = argv[i];
    else {
      std::fprintf(stderr, "usage: %s [HOST_BINARY] [requests|beside|loop|clients|memory]...\n",
                   argv[0]);
      return 2;
    }
  }
  const auto runs = [&](const char* section) {
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), section) != chosen.end();
  };
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  {
    std::signal(SIGPIPE, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (runs("requests"))
    requests_and_threads();
  if (runs("beside"))
    status_beside_saves();
  if (runs("loop"))
    turn_start_against_write_loop();
  if (runs("clients")) {
    std::printf("/turn/start from many clients, a connection per request, 5 s, then the host is "
                "ended (goal: 0 errors, p99 < 1 s, nothing acknowledged missing):\n");
    for (int clients : {16, 64, 256})
      for (int signal : {SIGTERM, SIGKILL})
        turn_start_load(clients, signal);
  }
  if (runs("memory"))
    memory_over_requests();
  return 0;
}
