// Memory over many panel cycles, in the host's own code on the GTK shell (run on a display:
// bench/panel_memory.sh). One cycle: "/arm" a new session, wait until its panel's page is ready,
// "/session/end" it, wait until the window is gone. Every `step` cycles, after a short settle,
// prints RSS, PSS, USS and anonymous memory of the host (this process) and of the WebKit processes
// under it, the GTK windows and web views not finalized yet, and the mean time from "/arm" to the
// page's ready. At the end: the change from the first `step` cycles to the last for each figure,
// whether host and web processes stay within 10 % of their resident size after the first `step`
// cycles, and the host's anonymous memory before and after malloc_trim.
//   panel_memory_bench [cycles, default 1000] [step, default 100] [--beside | --fade]
// --beside keeps one more session's panel open for the whole run (the web process then never
// ends between cycles). --fade cycles one session instead: "/arm" and "/disarm", so that its
// panel fades in and out and is never closed (beside a panel that stays, so that the host does
// not quit). Prints figures; asserts nothing.
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../tests/http_client.hpp"
#include "app/app.hpp"
#include "config/page_source.hpp"
#include "platform/gtk_shell.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Resident, proportional (shared pages split among their users), private (USS: pages no other
// process maps right now) and anonymous (heaps and stacks: what a leak grows, and the one figure
// that other programs on the machine, starting and ending, do not move).
struct Memory {
  double rss_mib = 0, pss_mib = 0, uss_mib = 0, anon_mib = 0;
};

Memory memory_of(pid_t pid) {
  Memory m;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Rss:", 0) == 0)
      m.rss_mib = std::atof(line.c_str() + 4) / 1024.0;
    else if (line.rfind("Pss:", 0) == 0)
      m.pss_mib = std::atof(line.c_str() + 4) / 1024.0;
    else if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
      m.uss_mib += std::atof(line.c_str() + 14) / 1024.0;
    else if (line.rfind("Anonymous:", 0) == 0)
      m.anon_mib = std::atof(line.c_str() + 10) / 1024.0;
  }
  return m;
}

std::string comm_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto close_paren = line.rfind(')');
  if (close_paren == std::string::npos || close_paren + 4 > line.size())
    return 0;
  return std::atoi(line.c_str() + close_paren + 4); // after ") S "
}

// The direct children of this process (WebKit starts its processes itself).
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  const pid_t self = getpid();
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t pid = std::atoi(e->d_name);
      if (pid > 0 && parent_of(pid) == self)
        out.push_back(pid);
    }
    closedir(d);
  }
  return out;
}

struct Sample {
  int cycles = 0;
  Memory host, web, network;
  int web_processes = 0;
  lt::LiveNativeWindows live; // GTK windows and web views not finalized yet
  double ready_ms = 0;        // mean time from "/arm" to the page's ready, over the last cycles
};

Sample sample(int cycles) {
  Sample s;
  s.cycles = cycles;
  s.host = memory_of(getpid());
  s.live = lt::live_native_windows();
  for (pid_t child : children()) {
    const std::string name = comm_of(child);
    const Memory m = memory_of(child);
    Memory& into = name.find("Network") != std::string::npos ? s.network : s.web;
    if (name.find("Network") == std::string::npos && name.find("WebKit") != std::string::npos)
      ++s.web_processes;
    else if (name.find("WebKit") == std::string::npos)
      continue;
    into.rss_mib += m.rss_mib;
    into.pss_mib += m.pss_mib;
    into.uss_mib += m.uss_mib;
    into.anon_mib += m.anon_mib;
  }
  return s;
}

void print_header() {
  std::printf("MiB     | host                       | web processes                 | network    "
              "                |           | alive         | /arm to\n");
  std::printf("%7s | %6s %6s %6s %6s | %6s %6s %6s %6s %2s | %6s %6s %6s %6s | %9s | %-13s | %s\n",
              "cycles", "RSS", "PSS", "USS", "anon", "RSS", "PSS", "USS", "anon", "n", "RSS", "PSS",
              "USS", "anon", "total PSS", "windows/views", "ready ms");
}

void print_sample(const Sample& s) {
  const auto columns = [](const Memory& m) {
    std::printf(" %6.1f %6.1f %6.1f %6.1f", m.rss_mib, m.pss_mib, m.uss_mib, m.anon_mib);
  };
  std::printf("%7d |", s.cycles);
  columns(s.host);
  std::printf(" |");
  columns(s.web);
  std::printf(" %2d |", s.web_processes);
  columns(s.network);
  const std::string alive = std::to_string(s.live.windows) + "/" + std::to_string(s.live.views);
  std::printf(" | %9.1f | %-13s | %8.0f\n", s.host.pss_mib + s.web.pss_mib + s.network.pss_mib,
              alive.c_str(), s.ready_ms);
}

double change_percent(double from, double to) {
  return from > 0 ? (to - from) / from * 100.0 : 0;
}

int port_of(const fs::path& data_dir) {
  std::ifstream in(data_dir / "de.quintabrook.lumatrellis" / "port");
  int port = 0;
  in >> port;
  return port;
}

void post(int port, const std::string& route, const std::string& session) {
  lt::test::http_call(static_cast<std::uint16_t>(port), "POST", route,
                      R"({"session":")" + session + R"(","pid":0})");
}

// Pages that said they are ready, by label, filled on the main thread.
class ReadyPages {
public:
  void add(const std::string& label) {
    std::lock_guard lock(mutex_);
    ready_.insert(label);
    changed_.notify_all();
  }
  // The next label that is ready and not taken yet; empty after the time-out.
  std::string take_next(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return ready_.size() > taken_.size(); }))
      return {};
    for (const auto& label : ready_)
      if (taken_.insert(label).second)
        return label;
    return {};
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> ready_, taken_;
};

} // namespace

int main(int argc, char** argv) {
  int cycles = 1000, step = 100;
  bool beside = false, fade = false;
  std::vector<int> numbers;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--beside") == 0)
      beside = true;
    else if (std::strcmp(argv[i], "--fade") == 0)
      beside = fade = true;
    else
      numbers.push_back(std::atoi(argv[i]));
  }
  if (numbers.size() > 0 && numbers[0] > 0)
    cycles = numbers[0];
  if (numbers.size() > 1 && numbers[1] > 0)
    step = numbers[1];

  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto config = lt::build_application_config();
  if (!config) {
    std::printf("configuration: %s\n", config.error().c_str());
    return 1;
  }
  char tmpl[] = "/tmp/lt-panel-memory-XXXXXX";
  const fs::path home = mkdtemp(tmpl);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  auto shell = lt::make_gtk_shell(lt::page_source(*config));
  if (!shell) {
    std::printf("shell: %s\n", shell.error().c_str());
    return 1;
  }
  lt::AppHandle app(**shell);
  lt::ShellHooks hooks = lt::make_shell_hooks(app);
  ReadyPages ready;
  hooks.page_ready = [&](lt::Window& w) { ready.add(w.label()); };

  std::printf("== panel memory: %d cycles of %s%s\n", cycles,
              fade ? "arm, disarm (fade in, fade out)" : "open, page ready, close",
              beside ? ", beside a panel that stays open" : "");
  std::vector<Sample> samples;
  std::thread driver([&] {
    int port = 0;
    for (int i = 0; i < 500 && !(port = port_of(home / "data")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!port) {
      std::printf("the host wrote no port\n");
      std::_Exit(1);
    }
    const auto window_open = [&](const std::string& label) {
      std::promise<bool> open;
      (*shell)->run_on_main([&] { open.set_value((*shell)->window(label) != nullptr); });
      return open.get_future().get();
    };
    // Every job queued on the main thread before this one has run.
    const auto main_thread_caught_up = [&] {
      std::promise<void> done;
      (*shell)->run_on_main([&] { done.set_value(); });
      done.get_future().get();
    };
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::seconds(3)); };
    if (beside) {
      post(port, "/arm", "beside");
      if (ready.take_next(std::chrono::seconds(60)).empty()) {
        std::printf("the panel beside never got ready\n");
        std::_Exit(1);
      }
    }
    print_header();
    const auto t0 = Clock::now();
    double ready_ms_sum = 0;
    int ready_count = 0;
    for (int i = 1; i <= cycles; ++i) {
      if (fade) {
        post(port, "/arm", "fading");
        if (i == 1 && ready.take_next(std::chrono::seconds(60)).empty()) {
          std::printf("the fading panel never got ready\n");
          std::_Exit(1);
        }
        post(port, "/disarm", "fading");
        main_thread_caught_up();
      } else {
        const std::string session = "cycle-" + std::to_string(i);
        const auto armed = Clock::now();
        post(port, "/arm", session);
        const std::string label = ready.take_next(std::chrono::seconds(60));
        ready_ms_sum += std::chrono::duration<double, std::milli>(Clock::now() - armed).count();
        ++ready_count;
        if (label.empty()) {
          std::printf("cycle %d: the page never got ready\n", i);
          std::_Exit(1);
        }
        post(port, "/session/end", session);
        while (window_open(label))
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (i == 1 || i % step == 0 || i == cycles) {
        settle();
        samples.push_back(sample(i));
        samples.back().ready_ms = ready_count ? ready_ms_sum / ready_count : 0;
        ready_ms_sum = 0;
        ready_count = 0;
        print_sample(samples.back());
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%.1f s for %d cycles (settles included)\n", seconds, cycles);
    // The host's rule holds (the last window closing does not end it); the restart code always
    // passes.
    (*shell)->run_on_main([&] { (*shell)->request_exit(lt::RESTART_EXIT_CODE); });
  });
  (*shell)->run(std::move(hooks));
  driver.join();

  const Sample* base = nullptr;
  for (const auto& s : samples)
    if (s.cycles == step)
      base = &s;
  if (base && &samples.back() != base) {
    const Sample& last = samples.back();
    const auto line = [&](const char* what, double from, double to) {
      std::printf("%-10s after %d: %7.1f MiB, after %d: %7.1f MiB (%+.1f %%)\n", what,
                  base->cycles, from, last.cycles, to, change_percent(from, to));
    };
    line("host RSS", base->host.rss_mib, last.host.rss_mib);
    line("host PSS", base->host.pss_mib, last.host.pss_mib);
    line("host USS", base->host.uss_mib, last.host.uss_mib);
    line("host anon", base->host.anon_mib, last.host.anon_mib);
    line("web RSS", base->web.rss_mib, last.web.rss_mib);
    line("web PSS", base->web.pss_mib, last.web.pss_mib);
    line("web USS", base->web.uss_mib, last.web.uss_mib);
    line("web anon", base->web.anon_mib, last.web.anon_mib);
    line("total PSS", base->host.pss_mib + base->web.pss_mib + base->network.pss_mib,
         last.host.pss_mib + last.web.pss_mib + last.network.pss_mib);
    // The goal, on the resident size: each process within 10 % of its size after the first
    // `step` cycles.
    const auto goal = [&](const char* what, double from, double to) {
      if (from <= 0) {
        std::printf("goal %-4s RSS within 10 %% of cycle %d: no process after %d cycles\n", what,
                    base->cycles, base->cycles);
        return;
      }
      std::printf("goal %-4s RSS within 10 %% of cycle %d: %s (%+.1f %%)\n", what, base->cycles,
                  change_percent(from, to) <= 10.0 ? "met" : "NOT met", change_percent(from, to));
    };
    goal("host", base->host.rss_mib, last.host.rss_mib);
    goal("web", base->web.rss_mib, last.web.rss_mib);
  }
  // What the host's heap holds on to without using it: anonymous memory before and after
  // malloc_trim (free heap pages given back). A small difference means the growth above is live
  // memory, not the allocator's retention.
  {
    const double before = memory_of(getpid()).anon_mib;
    malloc_trim(0);
    std::printf("host anon %.1f MiB, after malloc_trim %.1f MiB\n", before,
                memory_of(getpid()).anon_mib);
  }
  std::fflush(stdout);
  std::error_code ec;
  fs::remove_all(home, ec);
  std::_Exit(0); // the host's threads in this process are never joined
}
