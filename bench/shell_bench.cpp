// Desktop shell and session panel figures on a private display (Xvfb + openbox):
//   1. process start to the start line of the real host (no panel yet: no WebKit work)
//   2. in the host's own code on the GTK shell: window creation to page ready, and
//      "/arm" to page ready, for a first, second and third panel
//   3. memory (PSS) of the real host plus its WebKit processes with 1 and with 3 panels
// Prints figures; asserts nothing.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "../tests/e2e/desktop_fixture.hpp"
#include "../tests/http_client.hpp"
#include "app/app.hpp"
#include "config/page_source.hpp"
#include "platform/gtk_shell.hpp"

// environ is copied by spawn_host into the host's environment, minus every HOME and XDG_ entry.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lt::test::DesktopDisplay;
using lt::test::DisplayOptions;

// Milliseconds as a double on the steady clock, so a change of the system time during a run does
// not skew a figure.
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

fs::path temp_home() {
  char tmpl[] = "/tmp/lt-bench-XXXXXX";
  return fs::path(mkdtemp(tmpl));
}

// Takes the vector by value so sorting leaves the caller's order alone; for an even count it gives
// the upper middle value, e.g. {3,1,4,2} sorts to {1,2,3,4} and yields v[2] = 3; an empty vector
// gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// pid stays -1 when the spawn fails, err is the read end of the pipe carrying the host's standard
// error (-1 if no pipe was made), and home is the temporary folder used as its HOME.
struct Host {
  pid_t pid = -1;
  int err = -1;
  fs::path home;
};

// Starts the binary with no arguments, standard error into a pipe and standard output to
// /dev/null, and with HOME and XDG_DATA_HOME in a fresh temporary folder, so each run starts with
// an empty data folder and its own port file.
Host spawn_host(const std::string& binary) {
  Host h;
  h.home = temp_home();
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 onto descriptor 2 gives the child
  // its own copy without that flag.
  if (pipe2(fds, O_CLOEXEC) != 0)
    return h;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env;
  // Every HOME and XDG_ variable is dropped so the host cannot reach the user's real folders; only
  // XDG_DATA_HOME is set again below.
  for (char** e = environ; *e; ++e) {
    std::string s(*e);
    if (s.rfind("HOME=", 0) == 0 || s.rfind("XDG_", 0) == 0)
      continue;
    env.push_back(s);
  }
  env.push_back("HOME=" + h.home.string());
  env.push_back("XDG_DATA_HOME=" + (h.home / "data").string());
  // envp points into the strings held by env, so env must stay alive until posix_spawn has
  // returned.
  std::vector<char*> envp;
  for (auto& s : env)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  // A copy, because argv needs non-const char pointers.
  std::string bin = binary;
  char* argv[] = {bin.data(), nullptr};
  if (posix_spawn(&h.pid, bin.c_str(), &actions, nullptr, argv, envp.data()) != 0)
    h.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that reads see end-of-file once the host exits, instead of
  // blocking.
  close(fds[1]);
  h.err = fds[0];
  return h;
}

// Reads the host's standard error until `text` shows; false after the time-out.
bool wait_for_text(int fd, const std::string& text, std::string& seen, int timeout_ms = 10000) {
  // The deadline is fixed once, and each poll waits only for the time left.
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // seen keeps everything read so far, so text split across two reads still matches, and the
  // caller gets the whole output.
  while (seen.find(text) == std::string::npos) {
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0)
      return false;
    pollfd p{fd, POLLIN, 0};
    // A poll that times out or fails goes back round and checks the deadline again.
    if (poll(&p, 1, left) <= 0)
      continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    // Zero bytes means the host closed its standard error, so the text can no longer arrive.
    if (n <= 0)
      return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// SIGKILL and then waitpid to reap the child; the error_code overload keeps a failed removal from
// throwing.
void end_host(Host& h) {
  if (h.pid > 0) {
    kill(h.pid, SIGKILL);
    waitpid(h.pid, nullptr, 0);
  }
  if (h.err >= 0)
    close(h.err);
  std::error_code ec;
  fs::remove_all(h.home, ec);
}

// Gives 0 while the port file is missing or still empty, which the callers treat as not yet
// published.
int port_of(const fs::path& data_dir) {
  std::ifstream in(data_dir / "de.quintabrook.lumatrellis" / "port");
  int port = 0;
  in >> port;
  return port;
}

// Sends the host's hook port a POST to /arm, e.g. session "s2" gives the body
// {"session":"s2","pid":0}; the reply is ignored.
void arm(int port, const std::string& session) {
  lt::test::http_call(static_cast<std::uint16_t>(port), "POST", "/arm",
                      R"({"session":")" + session + R"(","pid":0})");
}

// The process and every descendant (WebKit's web and network processes).
std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      // atoi gives 0 for entries that are not numbers, such as "self", so they are skipped.
      const pid_t pid = std::atoi(e->d_name);
      if (pid <= 0)
        continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The command name in stat is in parentheses and may itself contain spaces or ')', so the
      // last ')' is searched; the fields after it begin " state ppid", hence the +2.
      const auto close_paren = line.rfind(')');
      // A process that ended between readdir and the open gives an empty line and is skipped.
      if (close_paren == std::string::npos)
        continue;
      std::istringstream rest(line.substr(close_paren + 2));
      char state;
      pid_t ppid;
      rest >> state >> ppid;
      parent[pid] = ppid;
    }
    closedir(d);
  }
  std::vector<pid_t> tree{root};
  // Passes repeat until one adds nothing, so a grandchild whose parent joined the tree later in
  // the same pass is caught on the next pass.
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, pp] : parent)
      if (std::find(tree.begin(), tree.end(), pp) != tree.end() &&
          std::find(tree.begin(), tree.end(), pid) == tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
  }
  return tree;
}

// The Pss line of smaps_rollup is in kB, so dividing by 1024 gives MiB; a process that is gone or
// unreadable counts 0.
double pss_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pss:", 0) == 0)
      return std::atof(line.c_str() + 4) / 1024.0;
  return 0;
}

// Seven runs, each timed from before the spawn to the start line on standard error; runs that time
// out are left out, so fewer than seven may be reported.
void start_line_figures(const std::string& binary) {
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) {
    const auto t0 = Clock::now();
    Host h = spawn_host(binary);
    std::string seen;
    if (wait_for_text(h.err, "lumatrellis hört auf 127.0.0.1:", seen))
      times.push_back(ms_since(t0));
    end_host(h);
  }
  // min and max are guarded because every run may have failed.
  std::printf("process start -> start line: median %.1f ms (min %.1f, max %.1f, %zu runs)\n",
              median(times), times.empty() ? 0 : *std::min_element(times.begin(), times.end()),
              times.empty() ? 0 : *std::max_element(times.begin(), times.end()), times.size());
}

// PSS of the real host and every process under it, `panels` sessions armed and given time to
// load and draw their pages.
double memory_once(const std::string& binary, int panels, std::size_t& processes) {
  Host h = spawn_host(binary);
  std::string seen;
  double total = 0;
  if (wait_for_text(h.err, "lumatrellis hört auf 127.0.0.1:", seen)) {
    // The start line follows the publishing of the port file, so the port can be read at this
    // point.
    const int port = port_of(h.home / "data");
    for (int i = 1; i <= panels; ++i)
      arm(port, "s" + std::to_string(i));
    // A fixed four-second pause; nothing checks that the pages have actually finished loading.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const auto tree = process_tree(h.pid);
    // processes is only written when the start line appeared, so a failed run keeps the previous
    // count.
    processes = tree.size();
    for (pid_t p : tree)
      total += pss_mib(p);
  }
  end_host(h);
  return total;
}

// After the sort, runs[1] is the median of the three runs, runs[0] the minimum and runs[2] the
// maximum; a failed run counts 0 and so shows up as the minimum.
double memory_figures(const std::string& binary, int panels) {
  std::vector<double> runs;
  std::size_t processes = 0;
  for (int i = 0; i < 3; ++i)
    runs.push_back(memory_once(binary, panels, processes));
  std::sort(runs.begin(), runs.end());
  std::printf("PSS host + WebKit with %d panel(s): median %.0f MiB (min %.0f, max %.0f; %zu "
              "processes)\n",
              panels, runs[1], runs[0], runs[2], processes);
  return runs[1];
}

// A shell that notes when each window was asked for.
class TimedShell final : public lt::Shell {
public:
  explicit TimedShell(std::unique_ptr<lt::Shell> inner) : inner_(std::move(inner)) {}
  int run(lt::ShellHooks hooks) override { return inner_->run(std::move(hooks)); }
  bool run_on_main(std::function<void()> job) override {
    return inner_->run_on_main(std::move(job));
  }
  void request_exit(std::int32_t code) override { inner_->request_exit(code); }
  lt::Result<lt::Window*> create_window(const lt::WindowSettings& s) override {
    // A second window with the same label overwrites the earlier time.
    created[s.label] = Clock::now();
    return inner_->create_window(s);
  }
  lt::Window* window(const std::string& label) override { return inner_->window(label); }
  lt::Result<fs::path> data_dir() override { return inner_->data_dir(); }
  lt::Result<fs::path> resource_dir() override { return inner_->resource_dir(); }
  void set_background_only() override { inner_->set_background_only(); }
  lt::Result<std::unique_ptr<lt::NativePanel>> make_native_panel(lt::Window& w) override {
    return inner_->make_native_panel(w);
  }
  std::map<std::string, Clock::time_point> created;

private:
  std::unique_ptr<lt::Shell> inner_;
};

// Runs the host's own app code in this process on the GTK shell wrapped in TimedShell, while a
// driver thread arms three sessions one after another, waiting for each page before arming the
// next so the figures do not overlap.
void panel_figures() {
  auto config = lt::build_application_config();
  if (!config) {
    std::printf("configuration: %s\n", config.error().c_str());
    return;
  }
  const fs::path home = temp_home();
  // Set before the GTK shell is made, so its data folder lands in the temporary home where port_of
  // looks.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  auto gtk = lt::make_gtk_shell(lt::page_source(*config));
  if (!gtk) {
    std::printf("shell: %s\n", gtk.error().c_str());
    return;
  }
  TimedShell shell(std::move(*gtk));
  lt::AppHandle app(shell);
  lt::ShellHooks hooks = lt::make_shell_hooks(app);
  std::map<std::string, Clock::time_point> ready;
  std::map<std::string, Clock::time_point> armed;
  // Accepts every run event, so the driver's request_exit(0) ends the run without the quitting
  // check, and the end-of-run steps of on_run_event are not done.
  hooks.run_event = [](const lt::RunEvent&) { return true; };
  // ready is touched only on the main loop; the driver reads it through run_on_main, never
  // directly.
  hooks.page_ready = [&](lt::Window& w) { ready.emplace(w.label(), Clock::now()); };
  std::thread driver([&] {
    int port = 0;
    // Waits up to 200 × 20 ms, about 4 s, for the hook port to be published.
    for (int i = 0; i < 200 && !(port = port_of(home / "data")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 1; i <= 3; ++i) {
      const std::string label = "trell-" + std::to_string(i);
      // Taken before the POST, so the figure includes the HTTP round trip.
      armed[label] = Clock::now();
      arm(port, "s" + std::to_string(i));
      // Up to 300 checks, each a main-thread round trip followed by 5 ms of sleep (at least 1.5
      // s); after that the driver moves on, and the label is later reported as never ready.
      for (int k = 0; k < 300; ++k) {
        std::promise<bool> check;
        shell.run_on_main([&] { check.set_value(ready.count(label) > 0); });
        if (check.get_future().get())
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    shell.run_on_main([&] { shell.request_exit(0); });
  });
  // Blocks in the main loop until the driver's exit request; only then are the maps safe to read
  // here.
  shell.run(std::move(hooks));
  driver.join();
  for (int i = 1; i <= 3; ++i) {
    const std::string label = "trell-" + std::to_string(i);
    if (!ready.count(label)) {
      std::printf("%s: page never ready\n", label.c_str());
      continue;
    }
    const auto ms = [](auto a, auto b) {
      return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf("%s: /arm -> page ready %.0f ms; window created -> page ready %.0f ms\n",
                label.c_str(), ms(armed[label], ready[label]),
                ms(shell.created[label], ready[label]));
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove_all(home, ec);
}

} // namespace

// The binary comes from the first argument or else lies two folders above this program's own, e.g.
// build/bench/shell_bench gives build/lumatrellis.
int main(int argc, char** argv) {
  std::string binary = argc > 1 ? argv[1] : "";
  if (binary.empty())
    binary = (fs::path(argv[0]).parent_path().parent_path() / "lumatrellis").string();
  DesktopDisplay display(DisplayOptions{1280, 800, true, false});
  if (!display.ok()) {
    std::printf("no display: %s\n", display.error().c_str());
    return 1;
  }
  std::printf("== desktop shell and session panels (display %s)\n", display.name().c_str());
  start_line_figures(binary);
  const double one = memory_figures(binary, 1);
  const double three = memory_figures(binary, 3);
  // The ratio is printed only when the one-panel figure is not zero.
  if (one > 0)
    std::printf("3 panels / 1 panel: %.2f x\n", three / one);
  // Flushed by hand because the process ends with _Exit, which does not flush stdio.
  std::fflush(stdout);
  panel_figures();
  std::fflush(stdout);
  std::_Exit(0); // the host's threads in this process are never joined
}
