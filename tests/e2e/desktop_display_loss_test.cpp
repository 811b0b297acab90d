// The X server goes away under a running host with a shown panel (the user logs out): the host
// says so in one line, removes "port" as at any other end and ends with status 1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "desktop_fixture.hpp"
#include "host_process.hpp"

namespace lt::test {
namespace {

using namespace std::chrono_literals;

TEST(DesktopDisplayLoss, TheHostSaysSoRemovesPortAndEndsWithStatusOne) {
  DesktopDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  HostOptions options;
  options.headless = false;
  HostProcess host(options);
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  ASSERT_EQ(host.post("/arm", R"({"session":"s1","pid":0})").status, 200);
  // Shown: mapped, its page drawn and faded in (a panel held until its page drew is mapped at
  // opacity 0, and its web process may still be starting).
  const auto shown = [] {
    std::string window =
        run_tool({"xdotool", "search", "--onlyvisible", "--name", "^lumatrellis$"});
    if (window.empty())
      return false;
    window = window.substr(0, window.find('\n'));
    return run_tool({"xprop", "-id", window, "_NET_WM_WINDOW_OPACITY"}).find("not found") !=
           std::string::npos;
  };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!shown() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(shown()) << "no panel was shown\n" << host.stderr_text();
  const std::string before = host.stderr_text();

  display.end_server();
  const std::optional<int> status = host.wait_exit(20s);
  ASSERT_TRUE(status) << "the host kept running without its display";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(host.stderr_text().substr(before.size()), "lumatrellis: Die Verbindung zur Anzeige " +
                                                          display.name() +
                                                          " ist abgebrochen; lumatrellis endet.\n");
  EXPECT_FALSE(std::filesystem::exists(host.data_dir() / "port"));
}

} // namespace
} // namespace lt::test
