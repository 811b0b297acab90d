// The host as a whole program at start: data directory, store and marker file, standard streams.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../temp_dir.hpp"
#include "domain/store.hpp"
#include "host_process.hpp"

namespace lt {
namespace {

// Spawns the host binary itself rather than through the shared host helper, so that it can start
// with its standard streams closed. Its pid is kept for TearDown.
class HostStart : public testing::Test {
protected:
  test::TempDir home;
  // XDG_DATA_HOME points at home/data, so the host's data folder is expected here and not under
  // .local/share.
  std::filesystem::path data = home / "data" / "de.quintabrook.lumatrellis";
  pid_t pid = -1;

  // Kills and reaps any host that was started, so no process outlives the test. The pid stays -1
  // if start never spawned one.
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Starts the headless host with its standard streams closed.
  void start() {
    // The host gets only these four variables; nothing is inherited from the test's own
    // environment.
    std::vector<std::string> env = {"HOME=" + home.path().string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "LUMATRELLIS_HEADLESS=1", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = LT_HOST_BINARY;
    char* argv[] = {binary.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child closes descriptors 0, 1 and 2 before exec, so the host starts without standard
    // input, output or error.
    for (int fd = 0; fd <= 2; ++fd)
      posix_spawn_file_actions_addclose(&actions, fd);
    ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Waits until the setup hook has run (the marker step is the last file step of the start).
  template <class Done> bool wait_for(Done done) {
    // Polls up to 500 times at 10 ms intervals, about 5 s in all, and returns false if `done`
    // never held.
    for (int i = 0; i < 500; ++i) {
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(HostStart, CreatesTheDataDirectoryAndWritesNoStoreYet) {
  start();
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(data); }));
  // Gives the host time to write a store or marker if it were going to, so that the checks for
  // their absence below mean something.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(data / "state.json"));
  EXPECT_FALSE(std::filesystem::exists(data / "always"));
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has ended.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the host ended";
  // Closed standard streams were opened on /dev/null.
  for (int fd = 0; fd <= 2; ++fd) {
    // Each /proc/<pid>/fd entry is a link to what that descriptor is open on.
    auto link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), "/dev/null") << fd;
  }
}

TEST_F(HostStart, TheMarkerFileFollowsTheStoredAlwaysFlag) {
  std::filesystem::create_directories(data);
  Persisted p;
  p.day = "2026-01-01";
  p.always = true;
  ASSERT_TRUE(write_state_file(data / "state.json", p).ok());
  const std::string stored = test::read_file(data / "state.json");
  start();
  EXPECT_TRUE(wait_for([&] { return test::read_file(data / "always") == "1"; }));
  EXPECT_EQ(test::read_file(data / "state.json"), stored); // the start never rewrites it
}

TEST_F(HostStart, ALeftoverMarkerGoesWhenAlwaysIsOff) {
  std::filesystem::create_directories(data);
  test::write_file(data / "always", "1");
  // A store that does not parse leaves always off, so the start must remove the marker and leave
  // the broken file exactly as it was.
  test::write_file(data / "state.json", "{not json");
  start();
  EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(data / "always"); }));
  EXPECT_EQ(test::read_file(data / "state.json"), "{not json");
}

// The port file is only a note for `trell`: a start that cannot write it still serves its port.
TEST(HostStartPortFile, AnUnwritablePortFileLeavesTheServerRunning) {
  test::TempDir home;
  const auto data = home / ".local/share/de.quintabrook.lumatrellis";
  // A folder sitting at "port" makes writing the port file fail.
  std::filesystem::create_directories(data / "port" / "in-the-way");
  test::HostOptions options;
  options.home = home.path();
  test::HostProcess host(options);
  ASSERT_TRUE(host.wait_for_stderr("lumatrellis hört auf 127.0.0.1:")) << host.stderr_text();
  std::smatch line;
  const std::string err = host.stderr_text();
  ASSERT_TRUE(
      std::regex_search(err, line, std::regex("lumatrellis hört auf 127\\.0\\.0\\.1:(\\d+)\n")))
      << err;
  const auto port = static_cast<std::uint16_t>(std::stoul(line[1].str()));
  EXPECT_EQ(test::http_call(port, "POST", "/status", R"({"session":"s"})").status, 200);
  EXPECT_TRUE(std::filesystem::is_directory(data / "port"));
  // rfind with position 0 equals 0 only for names starting with "port.", so this finds any
  // leftover file beside "port".
  for (const auto& entry : std::filesystem::directory_iterator(data))
    EXPECT_NE(entry.path().filename().string().rfind("port.", 0), 0u) << entry.path();
  EXPECT_TRUE(host.running());
}

} // namespace
} // namespace lt
