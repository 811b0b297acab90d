// The desktop host on a machine without a display (an ssh login, a console, a Wayland session
// without XWayland): it cannot build its shell, says in one sentence what is missing and ends
// with status 1, not with a signal and a core file.
#include <gtest/gtest.h>

#include <ostream>

#include "host_process.hpp"

namespace lt::test {
namespace {

struct NoDisplayCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;
  const char* line;
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) {
  *os << c.name;
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, TheHostSaysWhatIsMissingAndEnds) {
  HostOptions options;
  options.headless = false;
  options.env = GetParam().env;
  options.unset = GetParam().unset;
  HostProcess host(options);
  const std::optional<int> status = host.wait_exit();
  ASSERT_TRUE(status) << "the host kept running";
  EXPECT_EQ(*status, 1) << "a status above 128 is the number of the signal that ended the host";
  EXPECT_EQ(host.stderr_text(),
            std::string("lumatrellis ließ sich nicht starten: ") + GetParam().line + "\n");
  EXPECT_FALSE(std::filesystem::exists(host.data_dir() / "port")) << "nothing was started";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NoDisplay,
    ::testing::Values(
        NoDisplayCase{"WithoutDisplay",
                      {},
                      {"DISPLAY", "WAYLAND_DISPLAY"},
                      "Es fehlt eine X-Anzeige (DISPLAY ist nicht gesetzt)."},
        NoDisplayCase{"OnWaylandWithoutXWayland",
                      {{"WAYLAND_DISPLAY", "wayland-0"}},
                      {"DISPLAY"},
                      "Es fehlt eine X-Anzeige (DISPLAY ist nicht gesetzt; unter Wayland braucht "
                      "lumatrellis XWayland)."},
        // No server can have this number: its port would lie beyond the last TCP port.
        NoDisplayCase{"WithAnUnreachableDisplay",
                      {{"DISPLAY", ":65000"}},
                      {"WAYLAND_DISPLAY"},
                      "Die X-Anzeige :65000 ist nicht erreichbar."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lt::test
