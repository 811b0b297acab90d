/*
 * Checks the reading of process listings. parse_decimal_i32 takes a whole string as a signed
 * 32-bit decimal, or gives nullopt. parse_process_table turns each "pid ppid tty command" line of
 * ps output into a ProcessTable entry keyed by pid. find_session_tty follows parent links in such
 * a table to a process that has a terminal. read_process_table runs a ps program and parses what
 * it prints. The parse tests feed literal text, the walk tests build tables by hand through chain,
 * and the read tests point read_process_table at generated shell scripts or at the system's own
 * ps.
 */
#include "panels/process_table.hpp"

#include <gtest/gtest.h>

#include "stand_in_programs.hpp"

namespace lt {
namespace {

// Both int32 limits are accepted exactly and one past either end is refused, so a parse that wraps
// on overflow would fail here. Signs alone, inner whitespace, other bases, fractions and non-ASCII
// digits must all give nullopt.
TEST(ParseDecimalI32, AcceptsSignedDecimalsAndRejectsTheRest) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {
      {"812", 812},
      {"+7", 7},
      {"-3", -3},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"١٢", std::nullopt}, // Arabic-Indic digits are no decimal digits here
  };
  // The input text is streamed after a failure so that the report names the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(parse_decimal_i32(c.text), c.want) << c.text;
}

TEST(ParseProcessTable, ReadsEachLineIntoOneEntry) {
  struct Case {
    const char* name;
    std::string ps_output;
    std::int32_t pid;
    std::optional<ProcessEntry> want; // nullopt: no entry for pid
  };
  const Case cases[] = {
      {"macOS app without tty",
       "  812     1 ??       /System/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal\n",
       812, ProcessEntry{1, "", "Terminal"}},
      {"procps no-tty mark", "  900     1 ?        /usr/bin/xterm\n", 900,
       ProcessEntry{1, "", "xterm"}},
      {"login shell dash removed", "4242 4100 ttys003 -zsh\n", 4242,
       ProcessEntry{4100, "ttys003", "zsh"}},
      {"every leading dash removed", "5 1 pts/0 ---bash\n", 5, ProcessEntry{1, "pts/0", "bash"}},
      {"path with spaces, runs made one space",
       "77 1 ?? /Applications/My   Great\tTerm.app/Contents/MacOS/My  Term\n", 77,
       ProcessEntry{1, "", "My Term"}},
      {"no command field", "33 1 tty1\n", 33, ProcessEntry{1, "tty1", ""}},
      {"path ending in slash", "34 1 ?? /opt/tool/\n", 34, ProcessEntry{1, "", ""}},
      {"carriage return dropped", "35 1 ttys1 claude\r\n", 35, ProcessEntry{1, "ttys1", "claude"}},
      {"last line without line feed", "36 2 ?? node", 36, ProcessEntry{2, "", "node"}},
      {"signed pids", "+37 -1 ?? x\n", 37, ProcessEntry{-1, "", "x"}},
      {"later line replaces earlier", "40 1 ?? first\n40 2 ?? second\n", 40,
       ProcessEntry{2, "", "second"}},
      {"no-break space separates fields",
       "41\xC2\xA0"
       "1 ?? name\n",
       41, ProcessEntry{1, "", "name"}},
      {"invalid UTF-8 in the name", "42 1 ?? caf\xE9\n", 42,
       ProcessEntry{1, "", "caf\xEF\xBF\xBD"}},
      {"two fields only", "50 1\n", 50, std::nullopt},
      {"pid not a number", "12a 1 ?? zsh\n", 12, std::nullopt},
      {"ppid overflows", "51 4294967296 ?? zsh\n", 51, std::nullopt},
      {"empty line between", "\n\n52 1 ?? a\n\n", 52, ProcessEntry{1, "", "a"}},
  };
  // ASSERT_NE returns from the whole test on a miss, so no later case runs after a missing entry.
  // The three EXPECTs report each field on its own.
  for (const Case& c : cases) {
    ProcessTable table = parse_process_table(c.ps_output);
    auto it = table.find(c.pid);
    if (!c.want) {
      EXPECT_EQ(it, table.end()) << c.name;
      continue;
    }
    ASSERT_NE(it, table.end()) << c.name;
    EXPECT_EQ(it->second.ppid, c.want->ppid) << c.name;
    EXPECT_EQ(it->second.tty, c.want->tty) << c.name;
    EXPECT_EQ(it->second.comm, c.want->comm) << c.name;
  }
}

// Lines with too few fields or a non-numeric pid are dropped one by one. A size of 2 shows that
// neither bad line produced an entry and that parsing went on past them.
TEST(ParseProcessTable, SkipsBadLinesButKeepsTheOthers) {
  ProcessTable table = parse_process_table("1 0 ?? launchd\n2 1\nxx 1 ?? bad\n3 1 ?? ok\n");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at(1).comm, "launchd");
  EXPECT_EQ(table.at(3).comm, "ok");
}

// Builds a table from (pid, ppid, tty) rows for the walk tests. Every command is "p" because those
// cases look only at ppid and tty. A repeated pid overwrites its earlier row.
ProcessTable
chain(std::initializer_list<std::tuple<std::int32_t, std::int32_t, const char*>> rows) {
  ProcessTable table;
  for (auto [pid, ppid, tty] : rows)
    table[pid] = ProcessEntry{ppid, tty, "p"};
  return table;
}

// The start process counts as the first of eight. So in the chain from 10 down to 3, the tty on
// pid 3 (the eighth) is found, while the one on pid 2 (the ninth) is not. A two-process loop stops
// at that bound instead of cycling, and falling off the table gives an empty string.
TEST(FindSessionTty, WalksUpAtMostEightProcesses) {
  struct Case {
    const char* name;
    ProcessTable table;
    std::int32_t pid;
    std::string want;
  };
  const Case cases[] = {
      {"own tty", chain({{10, 9, "ttys003"}, {9, 1, "ttys009"}}), 10, "ttys003"},
      {"parent's tty", chain({{10, 9, ""}, {9, 1, "ttys004"}}), 10, "ttys004"},
      {"unknown process", chain({{10, 9, "ttys003"}}), 11, ""},
      {"chain breaks before a tty", chain({{10, 9, ""}, {9, 8, ""}}), 10, ""},
      {"tty on the eighth process",
       chain({{10, 9, ""},
              {9, 8, ""},
              {8, 7, ""},
              {7, 6, ""},
              {6, 5, ""},
              {5, 4, ""},
              {4, 3, ""},
              {3, 2, "ttys8"}}),
       10, "ttys8"},
      {"tty only on the ninth process",
       chain({{10, 9, ""},
              {9, 8, ""},
              {8, 7, ""},
              {7, 6, ""},
              {6, 5, ""},
              {5, 4, ""},
              {4, 3, ""},
              {3, 2, ""},
              {2, 1, "ttys9"}}),
       10, ""},
      {"a loop ends at the limit", chain({{10, 11, ""}, {11, 10, ""}}), 10, ""},
      {"pid 0 unknown", chain({{1, 0, ""}}), 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_session_tty(c.table, c.pid), c.want) << c.name;
}

// The script records its arguments joined by '|', prints two process lines, writes noise to
// standard error and exits with status 3. Both entries still arrive, so stderr is not parsed and a
// nonzero status does not discard the output. The args check pins the call: all processes,
// header-less pid, ppid, tty and comm columns.
TEST(ReadProcessTable, RunsPsWithItsArgumentsAndIgnoresItsStatus) {
  test::StandInDir dir;
  std::string ps = dir.script("ps", "printf '%s|' \"$@\" > \"" + dir.path().string() +
                                        "/args\"\n"
                                        "echo '  1 0 ?? launchd'\n"
                                        "echo 'noise' >&2\n"
                                        "echo ' 20 1 ttys001 -zsh'\n"
                                        "exit 3");
  ProcessTable table = read_process_table(ps);
  EXPECT_EQ(dir.read("args"), "-Ao|pid=,ppid=,tty=,comm=|");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at(20).comm, "zsh");
  EXPECT_EQ(table.at(20).tty, "ttys001");
}

// A program path that does not exist yields an empty table rather than an error.
TEST(ReadProcessTable, EmptyWhenPsCannotRun) {
  test::StandInDir dir;
  EXPECT_TRUE(read_process_table((dir.path() / "missing-ps").string()).empty());
}

TEST(ReadProcessTable, ReadsLargeOutputOnBothStreamsWithoutStalling) {
  // More than a pipe holds on each stream: reading only one would leave the child blocked.
  test::StandInDir dir;
  std::string ps =
      dir.script("ps", "i=1\nwhile [ $i -le 3000 ]; do\n"
                       "  echo \"$i 1 ?? proc$i\"; echo \"warning $i xxxxxxxxxxxxxxxx\" >&2\n"
                       "  i=$((i+1))\ndone");
  ProcessTable table = read_process_table(ps);
  // All 3000 pids arriving shows that stdout was read to its end while stderr was filling as well.
  EXPECT_EQ(table.size(), 3000u);
  EXPECT_EQ(table.at(2999).comm, "proc2999");
}

// Uses the host's own ps. The test process must appear with its real parent pid, which checks the
// column order against genuine output.
TEST(ReadProcessTable, RealPsListsThisProcess) {
  ProcessTable table = read_process_table();
  auto self = table.find(static_cast<std::int32_t>(::getpid()));
  ASSERT_NE(self, table.end());
  EXPECT_EQ(self->second.ppid, static_cast<std::int32_t>(::getppid()));
}

} // namespace
} // namespace lt
