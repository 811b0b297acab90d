// A process killed at any moment of its saves leaves "state.json" whole: the old record or the
// new one, never a part of the new one. A host ended while hundreds of hooks arrive has every
// change it acknowledged on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../temp_dir.hpp"
#include "hook_load.hpp"
#include "host_process.hpp"
#include "domain/store.hpp"

namespace lt {
namespace {

// Big enough that a write takes a while, different per round so a torn file cannot pass.
Persisted record(std::uint32_t n) {
  Persisted p;
  p.day = "2026-02-03";
  p.turns_today = n;
  p.games["2048"] = nlohmann::json{{"summary", std::string(200000 + n % 7 * 1000, 'a' + n % 26)}};
  return p;
}

TEST(SaveUnderKill, TheFileIsAlwaysAWholeRecord) {
  test::TempDir dir;
  const auto path = dir / "state.json";
  std::mt19937 random(12345);
  ASSERT_TRUE(write_state_file(path, record(0)).ok());
  std::uint32_t next = 1;
  for (int round = 0; round < 30; ++round) {
    std::uint32_t first = next;
    next += 100000;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (std::uint32_t n = first;; ++n)
        (void)write_state_file(path, record(n));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::optional<Persisted> p = parse_persisted(test::read_file(path));
    ASSERT_TRUE(p) << "round " << round << ": a torn state.json";
    EXPECT_EQ(*p, record(p->turns_today)) << "round " << round;
  }
}

// 256 clients post "/turn/start" for one armed session, each request on a connection of its own,
// and the host is ended in the middle of it: every turn it answered is counted in "state.json".
TEST(SaveUnderKill, NothingAcknowledgedIsMissingWhenTheHostEndsUnderLoad) {
  for (const int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
    test::HostProcess host;
    ASSERT_NE(host.wait_for_port(), 0);
    ASSERT_EQ(host.post("/arm", R"({"session":"load"})").status, 200);
    test::TurnStartLoad load(host.port(), 256, "load");
    load.run_for(std::chrono::seconds(2), [&] { ::kill(host.pid(), signal); });
    ASSERT_TRUE(host.wait_exit(std::chrono::seconds(20)));
    EXPECT_GT(load.acknowledged(), 0);
    EXPECT_GE(test::turns_on_disk((host.data_dir() / "state.json").string()),
              load.acknowledged());
  }
}

} // namespace
} // namespace lt
