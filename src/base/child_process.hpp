#pragma once
// Child processes of the host (terminal locator, date, hook-up): started without a shell (the
// program and its arguments go to the system as they are), their output collected, and always
// reaped.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace lt {

// What a child left behind: its wait status and what it wrote, or the error of the wait.
struct ChildExit {
  int wait_status = 0; // as waitpid gives it
  std::string out;     // standard output, raw bytes
  std::string err;     // standard error, raw bytes (empty when it was not a pipe)
  bool exited_with(int code) const;
};
using ChildMessage = Result<ChildExit>;

// The reaping state shared by the child-output thread and whoever may kill the child: a child
// that has been reaped is never signalled, since its process id may already name another
// process.
struct ChildReaping;

// A started child with the host's ends of its pipes (-1 where the child got the null device).
struct Child {
  int pid = -1;
  int in_fd = -1;
  int out_fd = -1;
  int err_fd = -1;
  std::shared_ptr<ChildReaping> reaping;

  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child(); // closes the pipe ends still held
};

enum class Stream { Null, Pipe };

// Starts `program` with `args` (not counting the program itself), standard input from the null
// device, standard output and standard error as asked, and no other descriptor of the host. The
// child gets the host's environment and the default action for SIGPIPE (which the host itself
// ignores).
Result<Child> spawn_child(const std::string& program, const std::vector<std::string>& args,
                          Stream out, Stream err);

// Closes the child's input if it has one, reads its standard output (and standard error when
// that is a pipe) to the end, waits for its exit (again when a signal interrupts the wait), and
// sends one message. A send that finds the receiving end gone is ignored.
void collect_child_output(Child child, std::promise<ChildMessage> sender);

// Sends SIGKILL to the child unless it has already been reaped.
void kill_child(const Child& child);
void kill_child(int pid, const std::shared_ptr<ChildReaping>& reaping);

// Runs `program` to its end, without a time limit, and gives its exit and output; an error when
// it cannot be started or waited for.
ChildMessage run_to_end(const std::string& program, const std::vector<std::string>& args);

// Starts `program` with standard output through a pipe (standard error to the null device) and
// waits for its exit at most `limit` from now. The child's output is collected by a detached
// thread of its own; a child that has not ended by the deadline is killed with SIGKILL and
// reaped by that thread later.
enum class TimedOutcome { NotStarted, TimedOut, Ended };
struct TimedRun {
  TimedOutcome outcome = TimedOutcome::NotStarted;
  ChildMessage message = Error{"nicht gestartet"}; // Ended: the child's exit or the wait error
};
TimedRun run_with_limit(const std::string& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds limit);

} // namespace lt
