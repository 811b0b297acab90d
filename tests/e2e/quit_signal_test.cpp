// SIGINT, SIGTERM and SIGHUP end the host as its own quit does: exit 0, "port" gone, the store
// saved; the file never points `trell` at a host that is not there.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include "../http_client.hpp"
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

// Panel changes arriving faster than the main thread places panels (each placement looks for the
// terminal with /bin/ps) must not pile up ahead of the quit: the host ends while they go on.
TEST(QuitSignalUnderLoad, TheQuitIsNotQueuedBehindAFloodOfPanelChanges) {
  HostProcess host;
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  constexpr int CLIENTS = 16;
  for (int k = 0; k < CLIENTS; ++k)
    ASSERT_EQ(host.post("/arm", "{\"session\":\"s" + std::to_string(k) + "\",\"pid\":1}").status,
              200);
  std::atomic<bool> flooding{true};
  std::atomic<long> answered{0};
  std::vector<std::thread> clients;
  for (int k = 0; k < CLIENTS; ++k) {
    clients.emplace_back([&, k] {
      const std::string body = "{\"session\":\"s" + std::to_string(k) + "\",\"pid\":1}";
      for (int i = 0; flooding; ++i) {
        HttpConnection c(host.port(), 2000);
        const char* route = i % 2 == 0 ? "/turn/interrupt" : "/turn/resume"; // hidden, shown
        if (c.exchange(http_request_text("POST", route,
                                         "127.0.0.1:" + std::to_string(host.port()), body))
                .status == 204)
          ++answered;
      }
    });
  }
  // Thousands of panel changes, each of which used to queue a placement of its own.
  while (answered < 4000 && host.running())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(::kill(host.pid(), SIGTERM), 0);
  const auto exit = host.wait_exit(std::chrono::seconds(20));
  flooding = false;
  for (auto& c : clients)
    c.join();
  EXPECT_EQ(exit, 0) << "still running 20 s after SIGTERM";
}

} // namespace
} // namespace lt::test
