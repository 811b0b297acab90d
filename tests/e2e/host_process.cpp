/*
 * Starts the host binary with posix_spawnp inside a fresh temporary directory that holds its
 * stdout and stderr logs and, unless a HOME is given, its HOME. The child gets the test's own
 * environment with HOME and the XDG directories pointed into that HOME, then the caller's options
 * applied on top. running() reaps the child without blocking and records its exit status, and
 * wait_exit() and stop() are built on it. Every diagnostic method rereads the stderr log from
 * disk. The destructor stops the host, passes any GLib warnings to the hook and removes the
 * temporary directory.
 */
#include "host_process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lt::test {

namespace fs = std::filesystem;

namespace {

fs::path make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp rewrites the XXXXXX in place, so the pattern itself
  // becomes the created path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lt-host-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

std::string read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// While this stays null, the destructor drops any warnings it finds.
void (*HostProcess::glib_warnings_seen)(const std::string&) = nullptr;

HostProcess::HostProcess(HostOptions options) : view_root_(std::move(options.view_root)) {
  // The logs always live in a folder of this object's own: two hosts may share a HOME.
  temp_root_ = make_temp_dir();
  if (options.home) {
    home_ = *options.home;
  } else {
    home_ = temp_root_ / "home";
    fs::create_directories(home_);
  }

  // The environment goes through a map so later assignments replace earlier ones; entries without
  // '=' are skipped, and envp comes out sorted by name.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos)
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["HOME"] = home_.string();
  env["XDG_DATA_HOME"] = (home_ / ".local/share").string();
  env["XDG_CONFIG_HOME"] = (home_ / ".config").string();
  env["XDG_CACHE_HOME"] = (home_ / ".cache").string();
  if (options.headless) {
    env["LUMATRELLIS_HEADLESS"] = "1";
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");
  }
  // Erasing `unset` after applying `env` means a name present in both ends up absent.
  for (const auto& [k, v] : options.env)
    env[k] = v;
  for (const auto& k : options.unset)
    env.erase(k);

  std::vector<std::string> env_text;
  for (const auto& [k, v] : env)
    env_text.push_back(k + "=" + v);
  // envp and argv point into env_text and words, so those vectors must stay alive and unchanged
  // until posix_spawnp returns.
  std::vector<char*> envp;
  for (auto& s : env_text)
    envp.push_back(s.data());
  envp.push_back(nullptr);

  const fs::path log_dir = temp_root_;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdin is /dev/null; stdout and stderr are truncated into logs in temp_root_, which
  // stderr_text() reads.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (log_dir / "stdout.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (log_dir / "stderr.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = options.launcher;
  // The host path goes after the launcher words, so with a launcher words.front() is the launcher,
  // found through PATH by posix_spawnp.
  words.push_back(options.binary.empty() ? std::string(LT_HOST_BINARY) : options.binary.string());
  std::vector<char*> argv;
  for (auto& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string binary = words.front();
  const int rc = posix_spawnp(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // pid_ stays -1 so running() reports false rather than waiting on an unknown pid.
    pid_ = -1;
    throw std::runtime_error("cannot start " + binary);
  }
}

HostProcess::~HostProcess() {
  stop();
  const std::string warnings = glib_warnings();
  if (!warnings.empty() && glib_warnings_seen)
    glib_warnings_seen(warnings);
  std::error_code ec;
  fs::remove_all(temp_root_, ec);
}

fs::path HostProcess::data_dir() const {
  const fs::path dir = home_ / ".local/share" / "de.quintabrook.lumatrellis";
  // With a view root, the absolute dir is re-rooted under it: view_root /proc/42/root and home
  // /tmp/h give /proc/42/root/tmp/h/.local/share/de.quintabrook.lumatrellis.
  return view_root_.empty() ? dir : view_root_ / dir.relative_path();
}

std::uint16_t HostProcess::wait_for_port(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = read_text_file(data_dir() / "port");
    // An empty read means the file is missing or not yet written; a non-numeric text makes stoul
    // throw and the loop reads again.
    if (!text.empty()) {
      try {
        port_ = static_cast<std::uint16_t>(std::stoul(text));
        return port_;
      } catch (const std::exception&) {
        // written half-way: read again
      }
    }
    // A host that already ended will never write the port, so this returns 0 at once instead of
    // waiting out the timeout.
    if (!running())
      return 0;
    sleep_ms(10);
  }
  return 0;
}

HttpResponse HostProcess::request(const std::string& method, const std::string& target,
                                  const std::string& body,
                                  const std::vector<std::string>& extra_headers) const {
  // port_ is 0 until wait_for_port has succeeded.
  return http_call(port_, method, target, body, extra_headers);
}

std::optional<int> HostProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (!running())
      return exit_status_;
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    sleep_ms(10);
  }
}

bool HostProcess::running() {
  if (pid_ < 0)
    return false;
  int status = 0;
  // With WNOHANG, 0 means still running, and the pid means it ended.
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0)
    return true;
  if (r == pid_) {
    // A signal death is stored as 128 plus the signal, so SIGTERM (15) gives 143.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Any other result, such as an error, also clears pid_, leaving exit_status_ as it was; later
  // calls never wait on this pid again.
  pid_ = -1;
  return false;
}

void HostProcess::stop() {
  if (!running())
    return;
  ::kill(pid_, SIGTERM);
  if (wait_exit(std::chrono::seconds(10)))
    return;
  // wait_exit may have reaped the host in the meantime, which sets pid_ to -1.
  if (pid_ > 0)
    ::kill(pid_, SIGKILL);
  wait_exit(std::chrono::seconds(5));
}

std::string HostProcess::stderr_text() const {
  return read_text_file(temp_root_ / "stderr.log");
}

std::string HostProcess::sanitizer_report() const {
  const std::string text = stderr_text();
  std::size_t first = std::string::npos;
  // npos is the largest size_t, so marks that are absent never lower the minimum.
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                           "WARNING: ThreadSanitizer", "runtime error: "})
    first = std::min(first, text.find(mark));
  if (first == std::string::npos)
    return {};
  const std::size_t line = text.rfind('\n', first);
  // The report starts at the beginning of the line holding the earliest mark and runs to the end
  // of the log.
  return text.substr(line == std::string::npos ? 0 : line + 1);
}

std::string HostProcess::glib_warnings() const {
  // GLib's writer marks a warning as "Domain-WARNING **: " (or "** (program:pid): WARNING **: "
  // without a domain), and a critical or an error the same way.
  std::istringstream text(stderr_text());
  std::string found;
  for (std::string line; std::getline(text, line);)
    for (const char* mark : {"WARNING **", "CRITICAL **", "ERROR **"})
      if (line.find(mark) != std::string::npos) {
        found += line + "\n";
        // The break adds a line only once, even when it holds several marks.
        break;
      }
  return found;
}

bool HostProcess::wait_for_stderr(const std::string& text,
                                  std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (stderr_text().find(text) != std::string::npos)
      return true;
    sleep_ms(10);
  }
  return false;
}

} // namespace lt::test
