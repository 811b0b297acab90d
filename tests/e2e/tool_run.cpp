/*
 * Runs a program as a child process and reports what it did. The test's own environment is copied,
 * the changes are applied, and the program is forked and exec'd with pipes on its three standard
 * streams. Any input is written at once and stdin is then closed. Stdout and stderr are polled
 * together until both reach end of file, and the child is killed once `kill_after` has passed.
 * Finally the child is reaped and its status is turned into an exit code.
 */
#include "tool_run.hpp"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lt::test {

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const EnvChanges& env, const std::optional<std::string>& input,
                 std::chrono::milliseconds kill_after) {
  using Clock = std::chrono::steady_clock;
  // A map keeps one value per name, with the last entry winning. Entries without '=' are dropped.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos)
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v)
      vars[k] = *v;
    else
      vars.erase(k);
  }
  // These strings own the bytes that envp and argv point into, so they must not change until
  // execve has run.
  std::vector<std::string> env_text;
  for (const auto& [k, v] : vars)
    env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_text)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_text)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  // O_CLOEXEC closes every pipe end that was not dup2'ed onto 0–2 at exec, so the tool holds no
  // stray write end that would delay end of file. If any pipe fails, a default ToolRun with exit
  // code -1 is returned.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    return {};
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  // If execve returns, the child exits with 127.
  if (pid == 0) {
    if (input)
      ::dup2(in[0], 0);
    else
      ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (input) {
    // Hook inputs are small: they fit into the pipe at once.
    const ssize_t n = ::write(in[1], input->data(), input->size());
    (void)n;
  }
  ::close(in[1]);

  ToolRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_fds = 2;
  bool killed = false;
  while (open_fds > 0) {
    // This is the time left before the deadline. Once it reaches zero the child is killed a single
    // time, and poll then waits up to 1 s per round for the pipes to drain and close.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(start + kill_after - Clock::now());
    if (left.count() <= 0 && !killed) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (::poll(fds, 2, killed ? 1000 : static_cast<int>(left.count())) < 0)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buf[4096];
      // A read of 0 (end of file) or an error closes that pipe. Setting the fd to -1 makes poll
      // skip that entry from then on.
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (const auto& f : fds) {
    if (f.fd >= 0)
      ::close(f.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // A tool killed by a signal reports 128 plus the signal number; for example, SIGKILL (9) gives
  // 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

} // namespace lt::test
