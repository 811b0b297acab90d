#include "base/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/diag.hpp"

extern char** environ;

namespace lt {

struct ChildReaping {
  std::mutex lock;
  bool reaped = false;
};

bool ChildExit::exited_with(int code) const {
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
}

namespace {

void close_fd(int& fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1, write = -1;
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
};

std::string errno_text(int code) {
  return std::strerror(code);
}

// Waits for the child's exit without reaping it, then reaps it under the lock that kill_child
// takes, so a kill never reaches a recycled process id.
Result<int> reap(int pid, ChildReaping& reaping) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR)
      break; // waitpid below reports the error
  }
  std::lock_guard guard(reaping.lock);
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  reaping.reaped = true;
  if (got < 0)
    return Error{"waitpid: " + errno_text(errno)};
  return status;
}

// Reads the child's open output pipes to their end.
void drain(Child& child, ChildExit& exit) {
  char buffer[4096];
  while (child.out_fd >= 0 || child.err_fd >= 0) {
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {child.out_fd, child.err_fd})
      if (fd >= 0)
        fds[count++] = pollfd{fd, POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (!fds[i].revents)
        continue;
      bool is_out = fds[i].fd == child.out_fd;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        close_fd(is_out ? child.out_fd : child.err_fd);
        continue;
      }
      (is_out ? exit.out : exit.err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  close_fd(child.out_fd);
  close_fd(child.err_fd);
}

// The body of the child-output thread: owns the child's pipe ends and the sending end; both are
// released when the thread ends (or, when it never ran, with the thread object's state).
void child_output_thread_main(Child child, std::promise<ChildMessage> sender) {
  collect_child_output(std::move(child), std::move(sender));
}

} // namespace

Child::Child(Child&& other) noexcept
    : pid(other.pid), in_fd(other.in_fd), out_fd(other.out_fd), err_fd(other.err_fd),
      reaping(std::move(other.reaping)) {
  other.pid = other.in_fd = other.out_fd = other.err_fd = -1;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    close_fd(in_fd);
    close_fd(out_fd);
    close_fd(err_fd);
    pid = other.pid, in_fd = other.in_fd, out_fd = other.out_fd, err_fd = other.err_fd;
    reaping = std::move(other.reaping);
    other.pid = other.in_fd = other.out_fd = other.err_fd = -1;
  }
  return *this;
}

Child::~Child() {
  close_fd(in_fd);
  close_fd(out_fd);
  close_fd(err_fd);
}

Result<Child> spawn_child(const std::string& program, const std::vector<std::string>& args,
                          Stream out, Stream err) {
  Pipe out_pipe, err_pipe;
  if (out == Stream::Pipe && ::pipe2(&out_pipe.read, O_CLOEXEC) != 0)
    return Error{"pipe: " + errno_text(errno)};
  if (err == Stream::Pipe && ::pipe2(&err_pipe.read, O_CLOEXEC) != 0)
    return Error{"pipe: " + errno_text(errno)};

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
    return Error{"posix_spawn_file_actions_init: " + errno_text(rc)};
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out == Stream::Pipe)
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (err == Stream::Pipe)
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child gets these three and nothing else. Libraries in the host keep files open without
  // close-on-exec (the web engine its random source and the memory figures it reads again and
  // again), and so may the program that started the host: a child would inherit them all.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The host ignores SIGPIPE for itself only: a child starts with the default action, so a
  // pipeline in it whose reader went away ends instead of writing on.
  posix_spawnattr_t attr;
  if (int rc = posix_spawnattr_init(&attr); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Error{"posix_spawnattr_init: " + errno_text(rc)};
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return Error{program + ": " + errno_text(rc)};

  Child child;
  child.pid = pid;
  child.reaping = std::make_shared<ChildReaping>();
  std::swap(child.out_fd, out_pipe.read);
  std::swap(child.err_fd, err_pipe.read);
  return child;
}

void collect_child_output(Child child, std::promise<ChildMessage> sender) {
  close_fd(child.in_fd);
  ChildExit exit;
  drain(child, exit);
  Result<int> status = reap(child.pid, *child.reaping);
  try {
    if (status.ok()) {
      exit.wait_status = *status;
      sender.set_value(std::move(exit));
    } else {
      sender.set_value(Error{status.error()});
    }
  } catch (const std::future_error&) {
    // Nobody can receive the message any more; there is nothing else to tell.
  }
}

void kill_child(int pid, const std::shared_ptr<ChildReaping>& reaping) {
  if (pid <= 0 || !reaping)
    return;
  std::lock_guard guard(reaping->lock);
  if (!reaping->reaped)
    ::kill(pid, SIGKILL);
}

void kill_child(const Child& child) {
  kill_child(child.pid, child.reaping);
}

ChildMessage run_to_end(const std::string& program, const std::vector<std::string>& args) {
  auto child = spawn_child(program, args, Stream::Pipe, Stream::Pipe);
  if (!child)
    return Error{child.error()};
  std::promise<ChildMessage> sender;
  auto receiver = sender.get_future();
  collect_child_output(std::move(*child), std::move(sender));
  return receiver.get();
}

TimedRun run_with_limit(const std::string& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds limit) {
  auto child = spawn_child(program, args, Stream::Pipe, Stream::Null);
  if (!child)
    return TimedRun{TimedOutcome::NotStarted, Error{child.error()}};
  int pid = child->pid;
  std::shared_ptr<ChildReaping> reaping = child->reaping;

  std::promise<ChildMessage> sender;
  std::future<ChildMessage> receiver = sender.get_future();
  auto deadline = std::chrono::steady_clock::now() + limit;
  try {
    std::thread(child_output_thread_main, std::move(*child), std::move(sender)).detach();
  } catch (const std::system_error& e) {
    fatal_check(std::string("Der Ausgabe-Thread ließ sich nicht starten: ") + e.what());
  }

  if (receiver.wait_until(deadline) == std::future_status::ready) {
    try {
      return TimedRun{TimedOutcome::Ended, receiver.get()};
    } catch (const std::future_error&) {
      // The channel closed without a message: handled like a child that did not answer.
    }
  }
  kill_child(pid, reaping);
  return TimedRun{TimedOutcome::TimedOut, Error{"keine Antwort in der Zeit"}};
}

} // namespace lt
