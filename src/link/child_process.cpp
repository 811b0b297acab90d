#include "link/child_process.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lt {

namespace {

// Closes the file descriptors it holds when it goes out of scope.
struct Fds {
  int fd[6] = {-1, -1, -1, -1, -1, -1};
  ~Fds() {
    for (int f : fd) {
      if (f >= 0)
        ::close(f);
    }
  }
  void close_at(int i) {
    if (fd[i] >= 0)
      ::close(fd[i]);
    fd[i] = -1;
  }
};

std::string errno_text(int e) {
  return std::strerror(e);
}

// Reads both pipes until both reach end of file; reading them together keeps a child that
// fills one pipe while we wait on the other from blocking forever.
void drain(int out_fd, int err_fd, ChildOutput& result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buf[8192];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1; // end of file (or a broken pipe): stop watching it
        --open_count;
      }
    }
  }
}

} // namespace

Result<ChildOutput> run_child(const std::filesystem::path& program,
                              const std::vector<std::string>& args) {
  // fd[0] /dev/null, fd[1..2] stdout pipe (read, write), fd[3..4] stderr pipe (read, write).
  Fds fds;
  fds.fd[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fds.fd[0] < 0)
    return Error{errno_text(errno)};
  if (::pipe2(&fds.fd[1], O_CLOEXEC) != 0)
    return Error{errno_text(errno)};
  if (::pipe2(&fds.fd[3], O_CLOEXEC) != 0)
    return Error{errno_text(errno)};

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0)
    return Error{"posix_spawn_file_actions_init"};
  // dup2 clears close-on-exec on the target, so the child keeps exactly fds 0, 1 and 2 of ours.
  posix_spawn_file_actions_adddup2(&actions, fds.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fds.fd[2], 1);
  posix_spawn_file_actions_adddup2(&actions, fds.fd[4], 2);

  std::vector<std::string> argv_store;
  argv_store.reserve(args.size() + 1);
  argv_store.push_back(program.string());
  for (const auto& a : args)
    argv_store.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argv_store)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc =
      ::posix_spawn(&pid, argv_store[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return Error{errno_text(rc)};

  // Our copies of the write ends must go, or the reads below never see end of file.
  fds.close_at(2);
  fds.close_at(4);
  ChildOutput result;
  drain(fds.fd[1], fds.fd[3], result);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return Error{errno_text(errno)};
  }
  result.exited_zero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

} // namespace lt
