// The desktop host on a machine without a display (an ssh login, a console): it cannot build its
// shell, says so and ends with status 1, not with a signal and a core file.
#include <gtest/gtest.h>

#include "host_process.hpp"

namespace lt::test {
namespace {

TEST(NoDisplay, TheHostSaysItCannotStartAndEnds) {
  HostOptions options;
  options.headless = false;
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  HostProcess host(options);
  const std::optional<int> status = host.wait_exit();
  ASSERT_TRUE(status) << "the host kept running";
  EXPECT_EQ(*status, 1) << "a status above 128 is the number of the signal that ended the host";
  EXPECT_EQ(host.stderr_text(), "lumatrellis ließ sich nicht starten: cannot open display\n");
  EXPECT_FALSE(std::filesystem::exists(host.data_dir() / "port")) << "nothing was started";
}

} // namespace
} // namespace lt::test
