// The hook server on a kernel without TCP socket diagnostics (the shim this program runs under):
// each connection's owner comes from the tables, read on a thread of their own, and the answer
// comes back to the loop's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../hook_server_loop.hpp"
#include "../http_client.hpp"
#include "link/hook_server.hpp"

namespace lt {
namespace {

class HookServerWithoutDiagnostics : public testing::Test {
protected:
  void SetUp() override {
    server_.start([this](HookRoute, const Report& report) {
      ++calls_;
      return std::optional<std::string>("answer\t" + report.session);
    });
    port_ = server_.port();
  }
  void TearDown() override { server_.stop(); }

  test::HookServerLoop server_;
  std::uint16_t port_ = 0;
  std::atomic<int> calls_{0};
};

TEST_F(HookServerWithoutDiagnostics, ClientsOfItsOwnAccountAreAnsweredFromTheTables) {
  constexpr int CLIENTS = 16, EACH = 10;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < CLIENTS; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < EACH; ++i) {
        const std::string session = "s" + std::to_string(c) + "-" + std::to_string(i);
        const auto r =
            test::http_call(port_, "POST", "/status", R"({"session":")" + session + "\"}");
        if (r.status == 200 && r.body == "answer\t" + session)
          ++answered;
      }
    });
  }
  for (auto& t : clients)
    t.join();
  EXPECT_EQ(answered.load(), CLIENTS * EACH);
}

// Stopping the server while lookups are still out: their answers find the connections closed.
TEST_F(HookServerWithoutDiagnostics, StopsWhileLookupsAreUnderWay) {
  std::vector<std::unique_ptr<test::HttpConnection>> waiting;
  for (int i = 0; i < 32; ++i) {
    waiting.push_back(std::make_unique<test::HttpConnection>(port_, 2000));
    waiting.back()->send(test::http_request_text(
        "POST", "/status", "127.0.0.1:" + std::to_string(port_), R"({"session":"late"})"));
  }
  server_.stop();
  for (auto& c : waiting) {
    const int status = c->read_response().status; // answered before the stop, or closed
    EXPECT_TRUE(status == 200 || status == 0) << status;
  }
}

} // namespace
} // namespace lt
