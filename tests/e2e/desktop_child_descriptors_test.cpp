// What a program the host starts inherits, on a desktop: with a panel shown, the web engine and
// the toolkit run inside the host and keep files of their own open (some without close-on-exec).
// A program the host starts afterwards (here its second `claude` call) must hold nothing but its
// three standard descriptors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../desktop/x11_tools.hpp"
#include "../link_test_support.hpp"
#include "desktop_fixture.hpp"
#include "host_process.hpp"

namespace lt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The descriptors above 2 that were open without close-on-exec, from lines of
// `grep -H flags /proc/<pid>/fdinfo/*` ("/proc/7/fdinfo/12:flags:\t0100000"). The shell's own
// descriptors (its script, its saved copies) are close-on-exec; one without it was inherited.
std::vector<int> inherited(const std::string& fdinfo) {
  std::vector<int> fds;
  std::istringstream lines(fdinfo);
  for (std::string line; std::getline(lines, line);) {
    const auto slash = line.rfind('/', line.find(':'));
    const auto colon = line.find(':');
    const auto tab = line.find('\t');
    if (slash == std::string::npos || colon == std::string::npos || tab == std::string::npos)
      continue;
    const int fd = std::atoi(line.c_str() + slash + 1);
    const unsigned long flags = std::strtoul(line.c_str() + tab + 1, nullptr, 8);
    if (fd > 2 && (flags & 02000000) == 0)
      fds.push_back(fd);
  }
  return fds;
}

TEST(DesktopChildDescriptors, AProgramStartedBesideAShownPanelGetsOnlyTheStandardThree) {
  DesktopDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  for (const char* p : {"/opt/homebrew/bin/claude", "/usr/local/bin/claude"}) {
    if (fs::exists(p))
      GTEST_SKIP() << p << " exists on this machine";
  }
  lt::testing::TempDir home;
  // The first call (adding the marketplace) waits for the test's word, so that the second one
  // (installing the plugin) starts while the panel is shown; that one lists its descriptors.
  lt::testing::write_script(home / ".local/bin/claude", R"(if [ "$2" = marketplace ]; then
  i=0
  while [ ! -e "$HOME/go" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
  exit 0
fi
grep -H flags /proc/$$/fdinfo/* > "$HOME/fdinfo.tmp"
ls -l /proc/$$/fd > "$HOME/fd-targets"
mv "$HOME/fdinfo.tmp" "$HOME/fdinfo"
exit 0
)");
  HostOptions options;
  options.headless = false;
  options.home = home.path();
  HostProcess host(options);
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  ASSERT_EQ(host.post("/arm", R"({"session":"s1","pid":0})").status, 200);
  ASSERT_TRUE(eventually([&] { return !visible_window_of(host.pid()).empty(); }, 30s))
      << "no panel was shown\n"
      << host.stderr_text();
  // The page has loaded once it stored its game.
  ASSERT_TRUE(eventually(
      [&] {
        const auto store = nlohmann::json::parse(
            lt::testing::read_file(host.data_dir() / "state.json"), nullptr, false);
        return store.is_object() && store["games"].is_object() && !store["games"].empty();
      },
      30s))
      << host.stderr_text();

  lt::testing::write_file(home / "go", "");
  ASSERT_TRUE(eventually([&] { return fs::exists(home / "fdinfo"); }, 30s))
      << "the second claude call never ran\n"
      << host.stderr_text();
  const std::string fdinfo = lt::testing::read_file(home / "fdinfo");
  EXPECT_EQ(inherited(fdinfo), std::vector<int>{})
      << fdinfo << lt::testing::read_file(home / "fd-targets");
}

} // namespace
} // namespace lt::test
