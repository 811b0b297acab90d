// One host per data folder: a second start on the same folder ends with status 1 and one line,
// and the first host keeps serving and counting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "../temp_dir.hpp"
#include "domain/store.hpp"
#include "host_process.hpp"

namespace lt::test {
namespace {

std::uint32_t turns_in(const std::filesystem::path& data) {
  std::optional<Persisted> p = parse_persisted(read_text_file(data / "state.json"));
  return p ? p->turns_today : 0;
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
  EXPECT_EQ(second.stderr_text(), "lumatrellis: Ein anderer lumatrellis läuft schon mit " +
                                      first.data_dir().string() + "; dieser Start endet.\n");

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

} // namespace
} // namespace lt::test
