/*
 * Tests the pieces that find where a terminal window sits on screen. terminal_script builds an
 * AppleScript that looks up the window owning a tty and returns the top-left corner of its bounds,
 * ask_window_origin runs that script through an osascript program, and parse_origin_answer turns
 * the answer into a Point. Beneath them, run_with_limit, run_to_end, spawn_child,
 * collect_child_output and kill_child are checked for time limits, exit status, signal
 * dispositions and inherited descriptors. Shell scripts written into a StandInDir act as osascript
 * and record their arguments in files that the tests read back.
 */
#include "panels/terminal_script.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "base/child_process.hpp"
#include "german_numbers.hpp"
#include "stand_in_programs.hpp"

namespace lt {
namespace {

// The expected text must match exactly, indentation included. The tty gets a /dev/ prefix and is
// checked three loops deep, because sessions sit inside tabs inside windows.
TEST(TerminalScript, ITerm2ScriptByteForByte) {
  const std::string want = "tell application \"iTerm2\"\n"
                           "                 repeat with w in windows\n"
                           "                   repeat with t in tabs of w\n"
                           "                     repeat with s in sessions of t\n"
                           "                       if tty of s is \"/dev/ttys003\" then\n"
                           "                         set b to bounds of w\n"
                           "                         return ((item 1 of b) as text) & \" \" & "
                           "((item 2 of b) as text)\n"
                           "                       end if\n"
                           "                     end repeat\n"
                           "                   end repeat\n"
                           "                 end repeat\n"
                           "               end tell";
  EXPECT_EQ(terminal_script("iTerm2", "ttys003"), want);
}

// Unlike the other script, this one has no session loop: the tty is checked on each tab.
TEST(TerminalScript, TerminalScriptByteForByte) {
  const std::string want = "tell application \"Terminal\"\n"
                           "                 repeat with w in windows\n"
                           "                   repeat with t in tabs of w\n"
                           "                     if tty of t is \"/dev/ttys012\" then\n"
                           "                       set b to bounds of w\n"
                           "                       return ((item 1 of b) as text) & \" \" & "
                           "((item 2 of b) as text)\n"
                           "                     end if\n"
                           "                   end repeat\n"
                           "                 end repeat\n"
                           "               end tell";
  EXPECT_EQ(terminal_script("Terminal", "ttys012"), want);
}

TEST(TerminalScript, NoScriptForOtherApplications) {
  // Only the two exact names get a script. Case changes, a trailing space, the .app suffix, the
  // empty name and other terminals all give an empty optional.
  for (const char* app : {"iterm2", "terminal", "iTerm", "iTerm2 ", "Terminal.app", "", "xterm"})
    EXPECT_FALSE(terminal_script(app, "ttys003")) << app;
}

TEST(ParseOriginAnswer, TwoNumbersOrNothing) {
  struct Case {
    const char* answer;
    std::optional<Point> want;
  };
  // Leading blanks, signs, bare leading or trailing dots, exponents and extra trailing fields are
  // accepted. Fewer than two numbers, a decimal comma, hex, a dangling exponent or units glued to
  // a number reject the whole answer. Overflowing exponents give infinities, not a failure.
  const Case cases[] = {
      {"1280 25\n", Point{1280, 25}},
      {"  -40.5\t1e2 extra fields\n", Point{-40.5, 100}},
      {"+3 .5", Point{3, 0.5}},
      {"7. 8E-1", Point{7, 0.8}},
      {"1e400 -1e400", Point{INFINITY, -INFINITY}},
      {"", std::nullopt},
      {"   \n", std::nullopt},
      {"1280", std::nullopt},
      {"1280,5 25", std::nullopt},
      {"1280 25,5", std::nullopt},
      {"0x10 5", std::nullopt},
      {"1e 5", std::nullopt},
      {". 5", std::nullopt},
      {"12px 5", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = parse_origin_answer(c.answer);
    // Presence is asserted first, so a mismatch stops before an empty want is dereferenced.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.answer;
    if (got) {
      EXPECT_EQ(got->x, c.want->x) << c.answer;
      EXPECT_EQ(got->y, c.want->y) << c.answer;
    }
  }
}

TEST(ParseOriginAnswer, ReadsAPointEvenUnderADecimalCommaLocale) {
  // The desktop shell runs with the user's locale; a German one must not turn "1.5" into 1.
  std::optional<Point> got;
  {
    // GermanNumbers puts a decimal-comma locale in force for this block. Parsing happens inside
    // the block, and the results are checked after it ends.
    test::GermanNumbers german;
    // Some hosts cannot build the locale; the test is skipped there rather than failed.
    if (!german.built())
      GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
    ASSERT_TRUE(german.in_force());
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0); // the locale is in force
    got = parse_origin_answer("1.5 2.25");
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(got->x, 1.5);
  EXPECT_EQ(got->y, 2.25);
}

// NaN and inf spelled as words are read as numbers, so such an answer still yields a Point.
TEST(ParseOriginAnswer, NotANumberIsANumber) {
  auto got = parse_origin_answer("NaN inf");
  ASSERT_TRUE(got);
  EXPECT_TRUE(std::isnan(got->x));
  EXPECT_TRUE(std::isinf(got->y));
}

TEST(AskWindowOrigin, PassesTheScriptAsOneArgumentAndReadsTheAnswer) {
  test::StandInDir dir;
  // The script writes its first argument to flag and its second to script, then prints a fixed
  // answer. Reading the files back shows that the AppleScript arrived as one argument after -e,
  // with its newlines and quotes intact.
  std::string osascript =
      dir.script("osascript", "printf '%s' \"$1\" > \"" + dir.path().string() + "/flag\"\n" +
                                  "printf '%s' \"$2\" > \"" + dir.path().string() + "/script\"\n" +
                                  "echo '1280 25'");
  std::string script = *terminal_script("iTerm2", "ttys003");
  auto got = ask_window_origin(osascript, script);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->x, 1280);
  EXPECT_EQ(got->y, 25);
  EXPECT_EQ(dir.read("flag"), "-e");
  EXPECT_EQ(dir.read("script"), script);
}

TEST(AskWindowOrigin, NoAnswerFromFailingOrMissingPrograms) {
  test::StandInDir dir;
  struct Case {
    const char* name;
    std::string program;
  };
  // Output alone is not enough. A valid answer followed by exit 1, or from a shell that sends
  // itself SIGTERM, still gives no origin. So do a program that does not exist and answers that
  // parse_origin_answer rejects.
  const Case cases[] = {
      {"missing program", (dir.path() / "no-osascript").string()},
      {"non-zero exit", dir.script("fails", "echo '1 2'; exit 1")},
      {"killed by a signal", dir.script("signalled", "echo '1 2'; kill -TERM $$")},
      {"answers one number", dir.script("one", "echo 5")},
      {"answers a decimal comma", dir.script("comma", "echo '1280,5 25'")},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(ask_window_origin(c.program, "script")) << c.name;
}

// Polls every 10 ms until kill with signal 0 fails, or returns false once the deadline passes.
bool process_gone(int pid, std::chrono::seconds within) {
  auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    if (::kill(pid, 0) != 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(RunWithLimit, KillsAChildThatOutlivesTheLimit) {
  test::StandInDir dir;
  // exec: the sleeping process is the child itself and holds the output pipe.
  std::string sleeper =
      dir.script("sleeper", "echo $$ > \"" + dir.path().string() + "/pid\"\nexec sleep 30");
  auto start = std::chrono::steady_clock::now();
  // The call has to return once OSASCRIPT_LIMIT has elapsed, long before the 30-second sleep would
  // end.
  TimedRun run = run_with_limit(sleeper, {}, OSASCRIPT_LIMIT);
  auto waited = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(run.outcome, TimedOutcome::TimedOut);
  // The run cannot end before the limit, because the child never exits on its own.
  EXPECT_GE(waited, OSASCRIPT_LIMIT);
  // Killed, not waited for: far from the sleeper's 30 seconds.
  EXPECT_LT(waited, std::chrono::seconds(10));
  // The script wrote this pid before exec, so it is the pid of the sleep process itself.
  int pid = std::stoi(dir.read("pid"));
  EXPECT_TRUE(process_gone(pid, std::chrono::seconds(10))) << "child " << pid << " still there";
}

TEST(RunWithLimit, AChildThatAnswersInTimeIsNotKilled) {
  test::StandInDir dir;
  // A 100 ms sleep is well inside the limit. The output keeps its trailing newline.
  std::string quick = dir.script("quick", "sleep 0.1; echo '10 20'");
  TimedRun run = run_with_limit(quick, {}, OSASCRIPT_LIMIT);
  ASSERT_EQ(run.outcome, TimedOutcome::Ended);
  ASSERT_TRUE(run.message);
  EXPECT_TRUE(run.message->exited_with(0));
  EXPECT_EQ(run.message->out, "10 20\n");
}

TEST(RunWithLimit, NotStartedWhenTheProgramIsMissing) {
  // A missing program yields NotStarted, which differs from both TimedOut and Ended.
  TimedRun run = run_with_limit("/nonexistent/osascript", {"-e", "x"}, OSASCRIPT_LIMIT);
  EXPECT_EQ(run.outcome, TimedOutcome::NotStarted);
}

TEST(KillChild, NeverSignalsAReapedChild) {
  // Once reaped, a process id can name another process: the kill must not reach it.
  auto child = spawn_child("/bin/true", {}, Stream::Pipe, Stream::Null);
  ASSERT_TRUE(child);
  // The reaping handle is taken before the child is moved into collect_child_output, so kill_child
  // can still consult it afterwards.
  auto reaping = child->reaping;
  std::promise<ChildMessage> sender;
  auto receiver = sender.get_future();
  collect_child_output(std::move(*child), std::move(sender));
  // Waiting on the future makes sure the child has ended and its output was collected before the
  // kill is tried.
  ASSERT_TRUE(receiver.get());

  // Our own process id stands in for a recycled one: the test process must survive the kill.
  kill_child(static_cast<int>(::getpid()), reaping);
  SUCCEED();
}

// The host ignores SIGPIPE for itself; the programs it runs (login shells and their profiles,
// `claude`, ps, date) must not inherit that, or a pipeline in them that loses its reader would
// write on forever instead of ending.
TEST(RunToEnd, ChildrenStartWithTheDefaultBrokenPipeAction) {
  // Ignoring SIGPIPE here matches the host. The old action is restored right after the child ran,
  // so later tests see the default.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old), 0);
  // grep reads its own status file under /proc. SigIgn is a hex mask in which bit n-1 stands for
  // signal n.
  ChildMessage ran = run_to_end("/bin/grep", {"^SigIgn:", "/proc/self/status"});
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(ran) << ran.error();
  const std::string line = ran->out;
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // substr(7) skips the seven characters of "SigIgn:", and stoull skips the whitespace that
  // follows.
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

// Libraries in the host keep files open without close-on-exec (the web engine its random source
// and the memory figures it reads); a program the host runs gets its three standard descriptors
// and nothing more, whichever of the ways to run one is taken.
TEST(RunToEnd, ChildrenGetOnlyTheStandardDescriptors) {
  // open and pipe set no close-on-exec flag here, so these three descriptors would reach a child
  // unless the runners close them.
  const int file = ::open("/dev/urandom", O_RDONLY);
  int pipe_ends[2] = {-1, -1};
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Both runners start the same command, so each way of running a program is checked.
  const std::vector<std::string> list = {"-c", "ls /proc/$$/fd"};
  const ChildMessage ran = run_to_end("/bin/sh", list);
  const TimedRun limited = run_with_limit("/bin/sh", list, std::chrono::seconds(30));
  // The descriptors are closed before the assertions, so a failing ASSERT cannot leave them open.
  for (const int fd : {file, pipe_ends[0], pipe_ends[1]})
    ::close(fd);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out, "0\n1\n2\n");
  ASSERT_EQ(limited.outcome, TimedOutcome::Ended);
  ASSERT_TRUE(limited.message) << limited.message.error();
  EXPECT_EQ(limited.message->out, "0\n1\n2\n");
}

} // namespace
} // namespace lt
