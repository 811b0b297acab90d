// The data folder against crashes and other local users, with the whole host: a folder removed,
// moved or swapped under a running host while second hosts start, the files kept in it, links
// planted in it, a folder of another account, a process limit during saves and at start, and the
// descriptors a program started by the host inherits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../http_client.hpp"
#include "../link_test_support.hpp"
#include "../temp_dir.hpp"
#include "domain/store.hpp"
#include "host_process.hpp"
#include "tool_run.hpp"

namespace lt::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* PLUGIN_LINE = "lumatrellis: Plugin ";

fs::path data_of(const fs::path& home) {
  return home / ".local/share/de.quintabrook.lumatrellis";
}

std::optional<Persisted> state_in(const fs::path& data) {
  return parse_persisted(read_text_file(data / "state.json"));
}

// Starts a host on `home` and waits until it serves and its Claude Code hook-up has written the
// plugin copy into the folder (nothing else writes there afterwards on its own).
std::unique_ptr<HostProcess> start_host(const fs::path& home, HostOptions options = {}) {
  options.home = home;
  auto host = std::make_unique<HostProcess>(options);
  EXPECT_NE(host->wait_for_port(), 0) << host->stderr_text();
  EXPECT_TRUE(host->wait_for_stderr(PLUGIN_LINE, std::chrono::seconds(30))) << host->stderr_text();
  return host;
}

void turn(HostProcess& host) {
  EXPECT_EQ(host.post("/turn/start", R"({"session":"s1"})").status, 204);
}

// Removes `dir` as `rm -rf` does under a running host, which may make the folder whole again
// while the removal runs: the removal can then stop at "Directory not empty", but what it took
// went all the same.
void remove_under_host(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A host on `home` with "always" on and one turn counted, and the record it wrote of that.
struct HostWithATurn {
  std::unique_ptr<HostProcess> host;
  std::optional<Persisted> record;
};

HostWithATurn host_with_a_turn(const fs::path& home) {
  HostWithATurn started{start_host(home), std::nullopt};
  EXPECT_EQ(started.host->post("/always", R"({"session":"s1"})").status, 200);
  turn(*started.host);
  started.record = state_in(data_of(home));
  return started;
}

// The environment of a `!trell` command for the host on `home`.
EnvChanges trell_env(const fs::path& home) {
  return {{"HOME", home.string()},
          {"XDG_DATA_HOME", (home / ".local/share").string()},
          {"CLAUDE_PID", std::nullopt},
          {"CLAUDE_CODE_SESSION_ID", std::nullopt}};
}

// Runs `trell status` the way the user's `!trell` does, through the link in ~/.local/bin, until
// it answers or a second has passed; the last run.
// "At once" for a user; the bound is loose enough for a sanitizer build on a busy machine, which
// copies a plugin of some 40 MB.
ToolRun trell_status_soon(const fs::path& home) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    ToolRun run = run_tool((home / ".local/bin/trell").string(), {"status"}, trell_env(home));
    if (run.exit_code == 0 || std::chrono::steady_clock::now() >= until)
      return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Waits up to ten seconds for `done`.
template <class Check> bool eventually(Check done) {
  for (int i = 0; i < 1000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// Whether process `pid` is stopped (by a signal) now.
bool stopped(pid_t pid) {
  const std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t after_name = stat.rfind(") ");
  return after_name != std::string::npos && stat.compare(after_name + 2, 1, "T") == 0;
}

void swap_folders(const fs::path& a, const fs::path& b) {
  ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
      << std::strerror(errno);
}

// A folder removed under a running host: its next save makes the folder anew, "port" comes back
// with it, and a second host is refused there.
TEST(DataFolderReplaced, TheNextSaveTakesTheNewFolderAndASecondHostIsRefused) {
  TempDir home;
  auto first = start_host(home.path());
  ASSERT_EQ(first->post("/arm", R"({"session":"s1"})").status, 200);
  turn(*first);
  remove_under_host(data_of(home.path()));

  turn(*first);
  ASSERT_EQ(state_in(data_of(home.path())).value_or(Persisted{}).turns_today, 2u);
  EXPECT_TRUE(eventually([&] {
    return read_text_file(data_of(home.path()) / "port") == std::to_string(first->port());
  }));

  HostOptions options;
  options.home = home.path();
  HostProcess second(options);
  EXPECT_EQ(second.wait_exit(std::chrono::seconds(20)), 1) << second.stderr_text();
  EXPECT_THAT(second.stderr_text(), HasSubstr("Ein anderer lumatrellis läuft schon"));

  ::kill(first->pid(), SIGTERM);
  EXPECT_EQ(first->wait_exit(), 0);
  EXPECT_FALSE(fs::exists(data_of(home.path()) / "port")); // its own: removed at the quit
}

// A folder removed or moved away under a running host is made again and locked at once, with
// everything the host keeps there, though the host writes nothing: a host started half a second
// later is refused.
TEST(DataFolderReplaced, TheWatchTakesTheFolderBackAndALaterHostIsRefused) {
  for (const bool move_away : {false, true}) {
    SCOPED_TRACE(move_away ? "moved away" : "removed");
    TempDir home;
    const fs::path data = data_of(home.path());
    const auto [first, before] = host_with_a_turn(home.path());
    ASSERT_TRUE(before && before->turns_today == 1);
    if (move_away)
      fs::rename(data, home / "moved-away");
    else
      remove_under_host(data);

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    HostOptions options;
    options.home = home.path();
    HostProcess second(options);
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(20)), 1) << second.stderr_text();
    EXPECT_THAT(second.stderr_text(), HasSubstr("Ein anderer lumatrellis läuft schon"));

    EXPECT_EQ(read_text_file(data / "port"), std::to_string(first->port()));
    EXPECT_EQ(read_text_file(data / "always"), "1");
    EXPECT_EQ(state_in(data), before);
    turn(*first);
    EXPECT_EQ(state_in(data).value_or(Persisted{}).turns_today, 2u);
    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait_exit(), 0) << first->stderr_text();
  }
}

// A host that cannot make its folder again in time (it is stopped while the folder goes, or the
// folder is swapped with another one) still holds it: a second host is refused, and the first
// one makes the folder whole once it runs again, its own record in it.
TEST(DataFolderReplaced, ASecondHostIsRefusedWhileTheFirstCannotMakeItAgain) {
  for (const bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "swapped with another folder" : "removed");
    TempDir home;
    const fs::path data = data_of(home.path());
    const auto [first, before] = host_with_a_turn(home.path());
    ASSERT_TRUE(before && before->turns_today == 1);
    ::kill(first->pid(), SIGSTOP);
    ASSERT_TRUE(eventually([&] { return stopped(first->pid()); }));
    if (swap) {
      Persisted other;
      other.day = before->day;
      other.turns_today = 7;
      lt::testing::write_file(home / "other" / "state.json", *serialize_persisted(other));
      swap_folders(data, home / "other");
    } else {
      fs::remove_all(data);
    }

    HostOptions options;
    options.home = home.path();
    HostProcess second(options);
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(20)), 1) << second.stderr_text();
    EXPECT_EQ(second.stderr_text(), "lumatrellis: Ein anderer lumatrellis läuft schon mit " +
                                        data.string() + " (Prozess " +
                                        std::to_string(first->pid()) + "); dieser Start endet.\n");

    ::kill(first->pid(), SIGCONT);
    EXPECT_TRUE(eventually([&] { return state_in(data) == before; }))
        << read_text_file(data / "state.json");
    EXPECT_TRUE(
        eventually([&] { return read_text_file(data / "port") == std::to_string(first->port()); }));
    EXPECT_TRUE(eventually([&] { return read_text_file(data / "always") == "1"; }));
    EXPECT_TRUE(eventually([&] { return fs::exists(data / "plugin/bin/trell"); }));
    turn(*first);
    EXPECT_EQ(state_in(data).value_or(Persisted{}).turns_today, 2u);
    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait_exit(), 0) << first->stderr_text();
    EXPECT_THAT(first->stderr_text(), Not(HasSubstr("endet"))) << first->stderr_text();
  }
}

// The folder removed again and again while 32 clients count turns and second hosts keep starting:
// no second host ever runs, and the first one keeps every turn it acknowledged.
TEST(DataFolderStorm, NoSecondHostRunsAndNoAcknowledgedTurnIsLost) {
  TempDir home;
  const fs::path data = data_of(home.path());
  auto first = start_host(home.path());
  constexpr int CLIENTS = 32;
  for (int i = 0; i < CLIENTS; ++i)
    ASSERT_EQ(first->post("/arm", R"({"session":"s)" + std::to_string(i) + R"("})").status, 200);

  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> acknowledged{0}, refused_turns{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < CLIENTS; ++i)
    threads.emplace_back([&, i] {
      const std::string body = R"({"session":"s)" + std::to_string(i) + R"("})";
      while (!stop)
        (first->post("/turn/start", body).status == 204 ? acknowledged : refused_turns)++;
    });
  int removals = 0;
  threads.emplace_back([&] {
    std::minstd_rand random(7);
    while (!stop) {
      remove_under_host(data);
      ++removals;
      std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 71));
    }
  });

  HostOptions options;
  options.home = home.path();
  int seconds_started = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < until) {
    HostProcess second(options);
    ++seconds_started;
    const std::optional<int> code = second.wait_exit(std::chrono::seconds(20));
    EXPECT_EQ(code, 1) << second.stderr_text();
    EXPECT_THAT(second.stderr_text(), HasSubstr("Ein anderer lumatrellis läuft schon"));
    if (code != 1)
      break;
  }
  stop = true;
  for (std::thread& t : threads)
    t.join();
  std::printf("%d second hosts refused, %d removals, %u turns acknowledged\n", seconds_started,
              removals, acknowledged.load());

  EXPECT_EQ(refused_turns.load(), 0u);
  EXPECT_TRUE(first->running()) << first->stderr_text();
  EXPECT_TRUE(eventually([&] {
    return state_in(data).value_or(Persisted{}).turns_today == acknowledged.load();
  })) << read_text_file(data / "state.json");
  EXPECT_TRUE(
      eventually([&] { return read_text_file(data / "port") == std::to_string(first->port()); }));
  ::kill(first->pid(), SIGTERM);
  EXPECT_EQ(first->wait_exit(), 0) << first->stderr_text();
  EXPECT_EQ(state_in(data).value_or(Persisted{}).turns_today, acknowledged.load());
  EXPECT_THAT(first->stderr_text(), Not(HasSubstr("endet")));
}

// Every clean end leaves the newest record on disk: "state.json", or the whole folder, removed a
// moment before a quit signal or before the "/disarm" that ends the host, is written again before
// the host is gone, whether or not its watch has seen the removal yet.
TEST(DataFolderEnd, TheRecordIsOnDiskAfterEveryCleanEnd) {
  struct Case {
    bool whole_folder;
    bool by_signal; // else the last "/disarm"
    int delay_ms;   // between the removal and the end
  };
  std::vector<Case> cases;
  for (const bool whole_folder : {false, true})
    for (const bool by_signal : {true, false})
      for (const int delay_ms : {0, 5, 20, 50})
        cases.push_back({whole_folder, by_signal, delay_ms});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.whole_folder ? "folder" : "state.json") + " removed " +
                 std::to_string(c.delay_ms) + " ms before " +
                 (c.by_signal ? "SIGTERM" : "the last /disarm"));
    TempDir home;
    const fs::path data = data_of(home.path());
    HostOptions options;
    options.home = home.path();
    HostProcess host(options);
    ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
    ASSERT_EQ(host.post("/arm", R"({"session":"s1"})").status, 200);
    turn(host);
    turn(host);
    const std::optional<Persisted> acknowledged = state_in(data);
    ASSERT_TRUE(acknowledged && acknowledged->turns_today == 2);

    if (c.whole_folder)
      remove_under_host(data);
    else
      fs::remove(data / "state.json");
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_ms));
    if (c.by_signal)
      ::kill(host.pid(), SIGTERM);
    else
      EXPECT_EQ(host.post("/disarm", R"({"session":"s1"})").body, R"({"quitting":true})");
    EXPECT_EQ(host.wait_exit(), 0) << host.stderr_text();
    EXPECT_EQ(state_in(data), acknowledged) << read_text_file(data / "state.json");
  }
}

// `!trell` runs the tool through the link in ~/.local/bin, which leads into the plugin copy in the
// folder, and finds the host through "port": whichever of them goes or is replaced, it works
// again at once.
TEST(DataFolderWhole, TrellAnswersRightAfterTheFolderOrItsFilesGo) {
  TempDir home;
  const fs::path data = data_of(home.path());
  auto host = start_host(home.path());
  ASSERT_TRUE(fs::is_symlink(home / ".local/bin/trell")) << host->stderr_text();
  ASSERT_EQ(trell_status_soon(home.path()).exit_code, 0);
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"folder removed", [&] { remove_under_host(data); }},
      {"port removed", [&] { fs::remove(data / "port"); }},
      {"plugin copy removed", [&] { remove_under_host(data / "plugin"); }},
      {"folder moved away", [&] { fs::rename(data, home / "moved-away"); }},
      // As a second host would write its own: a new file renamed onto the name.
      {"port replaced",
       [&] {
         lt::testing::write_file(data / "port.other", "1");
         fs::rename(data / "port.other", data / "port");
       }},
  };
  for (const auto& [name, go] : ways) {
    go();
    const ToolRun status = trell_status_soon(home.path());
    EXPECT_EQ(status.exit_code, 0) << name << ": " << status.err;
  }
  EXPECT_THAT(host->stderr_text(), Not(HasSubstr("ließ sich nicht")));
}

// A "port" that cannot be written (a folder of that name) is said once; once it can be, it is
// written, and hooks reach the host.
TEST(DataFolderWhole, APortFileThatCannotBeWrittenIsSaidAndWrittenOnceItCan) {
  TempDir home;
  const fs::path data = data_of(home.path());
  fs::create_directories(data / "port");
  HostOptions options;
  options.home = home.path();
  HostProcess host(options);
  ASSERT_TRUE(host.wait_for_stderr("lumatrellis hört auf", std::chrono::seconds(20)))
      << host.stderr_text();
  const std::string said = " ließ sich nicht schreiben (";
  EXPECT_TRUE(host.wait_for_stderr((data / "port").string() + said)) << host.stderr_text();

  fs::remove(data / "port");
  ASSERT_NE(host.wait_for_port(std::chrono::seconds(2)), 0) << host.stderr_text();
  EXPECT_EQ(host.post("/status").status, 200);
  fs::remove(data / "port");
  fs::create_directories(data / "port"); // in the way again: nothing more is said
  EXPECT_TRUE(eventually([&] { return fs::is_directory(data / "port"); }));
  const std::string err = host.stderr_text();
  EXPECT_EQ(err.find(said), err.rfind(said)) << err;
  EXPECT_TRUE(host.running());
}

// Links planted in the folder under the names the host writes are replaced, not written through;
// every file the host makes there is 0600 and no temporary file stays behind.
TEST(DataFolderLinks, PlantedLinksAreNotWrittenThrough) {
  TempDir home, elsewhere;
  const fs::path data = data_of(home.path());
  fs::create_directories(data);
  ::chmod(data.c_str(), 0700);
  const fs::path target = elsewhere / "precious";
  lt::testing::write_file(target, "precious");
  Persisted seeded;
  seeded.day = "2026-01-01";
  seeded.always = true; // the start writes "always"
  lt::testing::write_file(data / "state.json", *serialize_persisted(seeded));
  for (const char* name : {"state.json.tmp", "always", "port.tmp"})
    fs::create_symlink(target, data / name);

  auto host = start_host(home.path());
  ASSERT_EQ(host->post("/arm", R"({"session":"s1"})").status, 200);
  turn(*host);
  ASSERT_EQ(state_in(data).value_or(Persisted{}).turns_today, 1u);
  EXPECT_EQ(lt::testing::read_file(target), "precious");
  EXPECT_EQ(read_text_file(data / "always"), "1");
  for (const char* name : {"state.json", "always", "port"}) {
    struct stat st {};
    ASSERT_EQ(::lstat((data / name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST(DataFolderLinks, AFolderOfAnotherAccountIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give the folder to another account";
  TempDir home;
  const fs::path data = data_of(home.path());
  fs::create_directories(data);
  ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
  HostOptions options;
  options.home = home.path();
  HostProcess host(options);
  EXPECT_EQ(host.wait_exit(std::chrono::seconds(20)), 1);
  EXPECT_EQ(host.stderr_text(), "lumatrellis: Der Datenordner " + data.string() +
                                    " gehört einem anderen Konto; dieser Start endet.\n");
  EXPECT_FALSE(fs::exists(data / "port"));
  EXPECT_FALSE(fs::exists(data / "state.json"));
}

// The words that start the host as the account nobody, for which a process limit holds (it does
// not for root). The program takes the place of setpriv, so its process id stays the host's.
std::vector<std::string> as_nobody(std::vector<std::string> then = {}) {
  std::vector<std::string> words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups"};
  words.insert(words.end(), then.begin(), then.end());
  return words;
}

// A HOME that the account nobody may use; skips without root or setpriv.
bool give_to_nobody(const fs::path& home) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
    return false;
  fs::create_directories(data_of(home));
  for (const auto& entry : fs::recursive_directory_iterator(home))
    (void)::lchown(entry.path().c_str(), 65534, 65534);
  return ::chown(home.c_str(), 65534, 65534) == 0;
}

std::string date_now() {
  const ToolRun date = run_tool("/bin/date", {"+%F"}, {});
  return date.out.substr(0, date.out.find('\n'));
}

// The tasks (threads included) that account `uid` runs now.
int tasks_of(uid_t uid) {
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
    struct stat st {};
    if (!std::isdigit(static_cast<unsigned char>(proc->path().filename().string()[0])) ||
        ::stat(proc->path().c_str(), &st) != 0 || st.st_uid != uid)
      continue;
    std::error_code task_ec;
    for (fs::directory_iterator t(proc->path() / "task", task_ec), tend; !task_ec && t != tend;
         t.increment(task_ec))
      ++n;
  }
  return n;
}

// Programs of the account nobody that only wait, started by this (root) process, which no
// process limit stops; they end with the object.
class Sleepers {
public:
  ~Sleepers() {
    for (const pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void add() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(65534) == 0 && ::setuid(65534) == 0)
        ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
      ::_exit(1);
    }
    if (pid > 0)
      pids_.push_back(pid);
  }
  std::size_t count() const { return pids_.size(); }

private:
  std::vector<pid_t> pids_;
};

// No process can be started while the saves run (a process limit): the day is still known, and
// the counters go on from where they were.
TEST(DataFolderProcessLimit, SavesKeepTheDayAndTheCounters) {
  TempDir home;
  const fs::path data = data_of(home.path());
  Persisted seeded;
  seeded.day = date_now();
  seeded.turns_today = 500, seeded.opened_today = 40, seeded.longest_turn_sec = 900;
  seeded.shortest_turn_sec = 3;
  lt::testing::write_file(data / "state.json", *serialize_persisted(seeded));
  if (!give_to_nobody(home.path()))
    GTEST_SKIP() << "needs root and setpriv to run the host as another account";

  // The host may run as many tasks as nobody runs now and then some; then other programs of
  // nobody's fill that up, and the host can start nothing more.
  const int limit = tasks_of(65534) + 32;
  HostOptions options;
  options.launcher = as_nobody({"/usr/bin/prlimit", "--nproc=" + std::to_string(limit), "--"});
  auto host = start_host(home.path(), options);
  Sleepers sleepers;
  while (tasks_of(65534) <= limit + 1 && sleepers.count() < 200)
    sleepers.add();
  const ToolRun probe =
      run_tool("/usr/bin/setpriv",
               {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/prlimit",
                "--nproc=" + std::to_string(limit), "/bin/sh", "-c", "/bin/true; /bin/true"},
               {});
  ASSERT_NE(probe.exit_code, 0) << "the process limit does not hold here";

  // The host answers its own account only: the requests come from nobody too.
  const auto post = [&](const std::string& target) {
    const std::string body = R"({"session":"s1"})";
    const std::string request = "POST " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host->port()) +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
    const ToolRun run =
        run_tool("/usr/bin/setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash", "-c",
                  "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(host->port()) +
                      " && printf '%s' \"$1\" >&3 && read -r line <&3 && printf '%s' \"$line\"",
                  "post", request},
                 {});
    return run.out.substr(0, 12);
  };
  ASSERT_EQ(post("/arm"), "HTTP/1.1 200");
  ASSERT_EQ(post("/turn/start"), "HTTP/1.1 204");
  ASSERT_EQ(post("/turn/start"), "HTTP/1.1 204");
  if (date_now() != seeded.day)
    GTEST_SKIP() << "the day changed while the test ran";
  const std::optional<Persisted> saved = state_in(data);
  ASSERT_TRUE(saved) << read_text_file(data / "state.json");
  EXPECT_EQ(saved->day, seeded.day);
  EXPECT_EQ(saved->turns_today, 502u);
  EXPECT_GE(saved->opened_today, 40u);
  EXPECT_EQ(saved->longest_turn_sec, 900u);
  EXPECT_EQ(saved->shortest_turn_sec, 3u);
}

// A start that cannot start one of its threads ends without leaving a "port" that names a port
// nobody serves. Each limit lets one more thread start, up to a start that works.
TEST(DataFolderProcessLimit, AStartThatCannotStartAThreadLeavesNoPort) {
  // The limit counts every task of the account; nobody may run other programs meanwhile, so the
  // limits start at what it runs now.
  const int running = tasks_of(65534);
  int failed_starts = 0;
  for (int tasks = running + 1; tasks <= running + 12; ++tasks) {
    TempDir home;
    if (!give_to_nobody(home.path()))
      GTEST_SKIP() << "needs root and setpriv to run the host as another account";
    HostOptions options;
    options.home = home.path();
    options.launcher = as_nobody({"/usr/bin/prlimit", "--nproc=" + std::to_string(tasks), "--"});
    HostProcess host(options);
    if (host.wait_for_port(std::chrono::seconds(20)) != 0) {
      EXPECT_GT(failed_starts, 0) << "not even one thread was refused";
      return;
    }
    ASSERT_TRUE(host.wait_exit(std::chrono::seconds(20))) << tasks << ": neither port nor end";
    ++failed_starts;
    EXPECT_FALSE(fs::exists(data_of(home.path()) / "port"))
        << "a limit of " << tasks << " left \"port\" behind:\n"
        << host.stderr_text();
  }
  ADD_FAILURE() << "no start worked with up to 12 tasks";
}

// The socket inodes among the descriptors of process `pid`.
std::set<std::string> sockets_of(pid_t pid) {
  std::set<std::string> sockets;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string target = fs::read_symlink(it->path(), ec).string();
    if (!ec && target.starts_with("socket:"))
      sockets.insert(target);
  }
  return sockets;
}

// A program the host starts while a hook connection is open (here its `claude` call) must not
// hold that connection: the host's close of an idle connection would never reach the client.
TEST(DataFolderDescriptors, AProgramTheHostStartsHoldsNoHookConnection) {
  for (const char* p : {"/opt/homebrew/bin/claude", "/usr/local/bin/claude"}) {
    if (fs::exists(p))
      GTEST_SKIP() << p << " exists on this machine";
  }
  TempDir home;
  // The stand-in waits for the test's word, then lists the descriptors it was started with.
  lt::testing::write_script(home / ".local/bin/claude", R"(i=0
while [ ! -e "$HOME/go" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
for f in /proc/$$/fd/*; do readlink "$f"; done > "$HOME/fds.tmp"
mv "$HOME/fds.tmp" "$HOME/fds"
exit 1
)");
  HostOptions options;
  options.home = home.path();
  HostProcess host(options);
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  const std::set<std::string> before = sockets_of(host.pid());

  HttpConnection hook(host.port());
  ASSERT_TRUE(hook.connected());
  const std::string body = R"({"session":"s1"})";
  const HttpResponse answer = hook.exchange(
      "POST /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port()) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body);
  ASSERT_EQ(answer.status, 200);
  std::set<std::string> accepted;
  for (const std::string& s : sockets_of(host.pid()))
    if (!before.contains(s))
      accepted.insert(s);
  ASSERT_FALSE(accepted.empty()) << "the host holds no new socket for the connection";

  lt::testing::write_file(home / "go", "");
  for (int i = 0; i < 400 && !fs::exists(home / "fds"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(home / "fds")) << "the stand-in claude never ran\n" << host.stderr_text();
  const std::string child = lt::testing::read_file(home / "fds");
  for (const std::string& s : accepted)
    EXPECT_THAT(child, ::testing::Not(HasSubstr(s))) << "the child holds " << s << ":\n" << child;
}

} // namespace
} // namespace lt::test
