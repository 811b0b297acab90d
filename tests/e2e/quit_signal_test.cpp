// SIGINT, SIGTERM and SIGHUP end the host as its own quit does: exit 0, "port" gone, the store
// saved; the file never points `trell` at a host that is not there.
#include <gtest/gtest.h>

#include <csignal>

#include "host_process.hpp"

namespace lt::test {
namespace {

class QuitSignal : public testing::TestWithParam<int> {};

TEST_P(QuitSignal, EndsTheHostCleanly) {
  HostProcess host;
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  ASSERT_EQ(host.post("/arm", R"({"session":"s1"})").status, 200);
  ASSERT_TRUE(std::filesystem::exists(host.data_dir() / "port"));

  ASSERT_EQ(::kill(host.pid(), GetParam()), 0);
  EXPECT_EQ(host.wait_exit(), 0) << host.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(host.data_dir() / "port"));
  EXPECT_EQ(host.stderr_text().find("Failed"), std::string::npos) << host.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

} // namespace
} // namespace lt::test
