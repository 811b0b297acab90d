// One host per data folder: a second start on the same folder ends with status 1 and one line
// naming the first, whichever way it reaches the folder, and the first host keeps serving and
// counting; names of the lock that another account holds keep no host from starting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "../temp_dir.hpp"
#include "base/data_dir_lock.hpp"
#include "domain/store.hpp"
#include "host_process.hpp"
#include "tool_run.hpp"

namespace lt::test {
namespace {

std::uint32_t turns_in(const std::filesystem::path& data) {
  std::optional<Persisted> p = parse_persisted(read_text_file(data / "state.json"));
  return p ? p->turns_today : 0;
}

// The line of a start refused because `first` holds the folder, which that start reaches as `dir`.
std::string refusal(const HostProcess& first, const std::filesystem::path& dir) {
  return "lumatrellis: Ein anderer lumatrellis läuft schon mit " + dir.string() + " (Prozess " +
         std::to_string(first.pid()) + "); dieser Start endet.\n";
}

TEST(OneHostPerDataFolder, ASecondHostIsRefusedWhileTheFirstServes) {
  TempDir home;
  HostOptions options;
  options.home = home.path();
  HostProcess first(options);
  ASSERT_NE(first.wait_for_port(), 0) << first.stderr_text();
  ASSERT_EQ(first.post("/arm", R"({"session":"s1"})").status, 200);
  ASSERT_EQ(first.post("/turn/start", R"({"session":"s1"})").status, 204);

  HostProcess second(options);
  EXPECT_EQ(second.wait_exit(std::chrono::seconds(20)), 1);
  EXPECT_EQ(second.stderr_text(), refusal(first, first.data_dir()));

  // The first host still answers on the port it published, and its counts go on.
  EXPECT_EQ(read_text_file(first.data_dir() / "port"), std::to_string(first.port()));
  ASSERT_EQ(first.post("/turn/start", R"({"session":"s1"})").status, 204);
  EXPECT_EQ(turns_in(first.data_dir()), 2u);
  EXPECT_TRUE(first.running());

  // The system lets the folder go with the process, however it ends.
  ::kill(first.pid(), SIGKILL);
  ASSERT_TRUE(first.wait_exit());
  std::filesystem::remove(first.data_dir() / "port"); // left by the kill: wait for the new one
  HostProcess third(options);
  ASSERT_NE(third.wait_for_port(), 0) << third.stderr_text();
  ASSERT_EQ(third.post("/arm", R"({"session":"s1"})").status, 200);
  ASSERT_EQ(third.post("/turn/start", R"({"session":"s1"})").status, 204);
  EXPECT_EQ(turns_in(third.data_dir()), 3u);
}

TEST(OneHostPerDataFolder, HostsOnOtherFoldersRunSideBySide) {
  HostProcess a;
  HostProcess b;
  ASSERT_NE(a.wait_for_port(), 0) << a.stderr_text();
  ASSERT_NE(b.wait_for_port(), 0) << b.stderr_text();
  EXPECT_NE(a.port(), b.port()); // the second one took the fallback port
  EXPECT_EQ(a.post("/status").status, 200);
  EXPECT_EQ(b.post("/status").status, 200);
}

// A second host that reaches the same folder another way: through a bind mount of the data home in
// a mount namespace of its own (as root, and in a user namespace as any account can), or from
// another network namespace (with its loopback up), where the lock's names are others.
TEST(OneHostPerDataFolder, ASecondHostThroughAnotherWayIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> unshare; // the namespaces
    bool bind;                        // through a bind mount of the data home
  };
  const Case cases[] = {
      {"bind mount, mount namespace", {"--mount"}, true},
      {"bind mount, user and mount namespace", {"--map-root-user", "--mount"}, true},
      {"network namespace", {"--net"}, false},
      {"user and network namespace", {"--map-root-user", "--net"}, false},
  };
  TempDir home;
  HostOptions options;
  options.home = home.path();
  HostProcess first(options);
  ASSERT_NE(first.wait_for_port(), 0) << first.stderr_text();
  ASSERT_EQ(first.post("/arm", R"({"session":"s1"})").status, 200);
  const std::filesystem::path bound = home / "bound";
  std::filesystem::create_directories(bound);
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inside: the bind mount or the loopback, then the host (the word after the script).
    const std::string setup =
        c.bind ? "mount --bind '" + (home / ".local/share").string() + "' '" + bound.string() + "'"
               : "ip link set lo up";
    std::vector<std::string> launcher = {"/usr/bin/unshare"};
    launcher.insert(launcher.end(), c.unshare.begin(), c.unshare.end());
    std::vector<std::string> probe(launcher.begin() + 1, launcher.end());
    probe.insert(probe.end(), {"/bin/sh", "-c", setup});
    if (run_tool("/usr/bin/unshare", probe, {}).exit_code != 0) {
      std::printf("skipped: %s (not allowed here)\n", c.name);
      continue;
    }
    ++tried;
    launcher.insert(launcher.end(), {"/bin/sh", "-c", setup + " && exec \"$0\""});
    HostOptions second_options = options;
    second_options.launcher = launcher;
    const std::filesystem::path data_home = c.bind ? bound : home / ".local/share";
    second_options.env = {{"XDG_DATA_HOME", data_home.string()}};
    HostProcess second(second_options);
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(20)), 1) << second.stderr_text();
    EXPECT_EQ(second.stderr_text(), refusal(first, data_home / "de.quintabrook.lumatrellis"));
  }
  if (tried == 0)
    GTEST_SKIP() << "no namespaces here";
  ASSERT_EQ(first.post("/turn/start", R"({"session":"s1"})").status, 204);
  EXPECT_EQ(turns_in(first.data_dir()), 1u);
  EXPECT_EQ(read_text_file(first.data_dir() / "port"), std::to_string(first.port()));
}

// Another account that binds every name of the lock first (listening or not, with each kind of
// socket) keeps no host from starting: the host says which account holds them and starts, and a
// second host of the user is still refused with the first one's process id.
TEST(OneHostPerDataFolder, NamesHeldByAnotherAccountKeepNoHostFromStarting) {
  if (::geteuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0 ||
      ::access("/usr/bin/python3", X_OK) != 0)
    GTEST_SKIP() << "needs root, runuser and python3 to act as another account";
  for (const bool listening : {true, false}) {
    SCOPED_TRACE(listening ? "listening" : "bound only");
    TempDir home;
    HostOptions options;
    options.home = home.path();
    const std::filesystem::path data = home / ".local/share/de.quintabrook.lumatrellis";
    std::string names;
    for (const std::string& name : data_dir_lock_names(data))
      names += " " + name;
    // Holds the names until its standard input closes; says "ready" once they are bound.
    const std::string script = std::string(R"(import socket, sys
held = []
for name in sys.argv[1:]:
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM, socket.SOCK_SEQPACKET):
        s = socket.socket(socket.AF_UNIX, kind)
        s.bind("\0" + name)
        if kind != socket.SOCK_DGRAM and )") +
                               (listening ? "True" : "False") + R"(:
            s.listen(1)
        held.append(s)
print("ready", flush=True)
sys.stdin.read()
)";
    const std::filesystem::path program = home / "hold.py";
    lt::test::write_file(program, script);
    ::chmod(home.path().c_str(), 0755);
    // Not inherited by the hosts ("e"): the holder ends when the test closes its input.
    FILE* holder = ::popen(
        ("exec /usr/sbin/runuser -u nobody -- /usr/bin/python3 '" + program.string() + "'" + names)
            .c_str(),
        "we");
    ASSERT_NE(holder, nullptr);
    // popen gives no standard output here: wait until the names show in the kernel's list.
    const std::string first_name = "@" + data_dir_lock_names(data).front();
    bool bound = false;
    for (int i = 0; i < 500 && !bound; ++i) {
      bound = read_text_file("/proc/net/unix").find(first_name) != std::string::npos;
      if (!bound)
        ::usleep(10000);
    }
    ASSERT_TRUE(bound) << "the other account could not bind the names";

    HostProcess first(options);
    ASSERT_NE(first.wait_for_port(), 0) << first.stderr_text();
    EXPECT_THAT(first.stderr_text(),
                ::testing::HasSubstr("lumatrellis: Das Konto nobody (65534) belegt einen Namen, "
                                     "mit dem lumatrellis den Datenordner " +
                                     data.string() + " sperrt"));
    ASSERT_EQ(first.post("/arm", R"({"session":"s1"})").status, 200);
    HostProcess second(options);
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(20)), 1) << second.stderr_text();
    EXPECT_THAT(second.stderr_text(), ::testing::HasSubstr(refusal(first, data)));
    ASSERT_EQ(first.post("/turn/start", R"({"session":"s1"})").status, 204);
    EXPECT_EQ(turns_in(data), 1u);
    ::pclose(holder);
  }
}

} // namespace
} // namespace lt::test
