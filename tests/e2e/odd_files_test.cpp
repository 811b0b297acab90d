// The host against a "state.json" or a "port" that is no file it wrote: a FIFO nobody writes to,
// a link to /dev/zero, a file far larger than any record. The start and the exit go on at once,
// the host's memory stays where a host's is, and SIGTERM still ends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../temp_dir.hpp"
#include "domain/store.hpp"
#include "host_process.hpp"

namespace lt {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

fs::path data_of(const fs::path& home) {
  return home / ".local/share/de.quintabrook.lumatrellis";
}

// Ends the host with SIGTERM and answers its peak memory (KiB) once it has ended, or none when it
// did not end within `limit`. The exit is looked at without reaping it (the rusage of the raw
// waitid call), so that HostProcess still collects the exit status.
std::optional<long> peak_kib_after_sigterm(test::HostProcess& host,
                                           std::chrono::milliseconds limit) {
  ::kill(host.pid(), SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    rusage usage{};
    if (::syscall(SYS_waitid, P_PID, host.pid(), &info, WEXITED | WNOHANG | WNOWAIT, &usage) == 0 &&
        info.si_pid == host.pid())
      return usage.ru_maxrss;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// Waits until the host serves and its Claude Code hook-up has copied the plugin (which reads
// `trell`, some MB, into memory): only then are two hosts' peaks comparable.
void wait_until_settled(test::HostProcess& host) {
  EXPECT_NE(host.wait_for_port(), 0) << host.stderr_text();
  EXPECT_TRUE(host.wait_for_stderr("lumatrellis: Plugin ", std::chrono::seconds(30)))
      << host.stderr_text();
}

// A host in a HOME of its own, started after `prepare` has filled its data folder.
std::unique_ptr<test::HostProcess> host_on(const test::TempDir& home,
                                           const std::function<void(const fs::path&)>& prepare) {
  fs::create_directories(data_of(home.path()));
  prepare(data_of(home.path()));
  test::HostOptions options;
  options.home = home.path();
  return std::make_unique<test::HostProcess>(options);
}

// How much a host takes on its own: started, changed once and ended the same way, with nothing
// odd.
long reference_peak_kib() {
  test::TempDir home;
  auto host = host_on(home, [](const fs::path&) {});
  wait_until_settled(*host);
  EXPECT_EQ(host->post("/switch", R"({"game":"minen"})").status, 200); // one save, as below
  const auto peak = peak_kib_after_sigterm(*host, std::chrono::seconds(10));
  EXPECT_TRUE(peak);
  return peak.value_or(0);
}

// More than this above a plain host is a host that read what it should not have.
constexpr long SLACK_KIB = 8 * 1024;

struct OddFile {
  const char* name;
  std::function<void(const fs::path&)> make;
  fs::file_type kind; // what the kept file is afterwards (links not followed)
};

const OddFile ODD_STATE_FILES[] = {
    {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     fs::file_type::fifo},
    {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     fs::file_type::symlink},
    {"larger than any record",
     [](const fs::path& p) { test::write_file(p, std::string(MAX_STATE_FILE + 1, ' ')); },
     fs::file_type::regular},
};

TEST(HostOddFiles, AStateFileThatIsNoRecordIsKeptAsideAndTheStartGoesOn) {
  const long reference = reference_peak_kib();
  for (const OddFile& c : ODD_STATE_FILES) {
    test::TempDir home;
    auto host = host_on(home, [&](const fs::path& data) { c.make(data / "state.json"); });
    ASSERT_NE(host->wait_for_port(std::chrono::seconds(10)), 0)
        << c.name << ": " << host->stderr_text();
    ASSERT_TRUE(host->wait_for_stderr("es gelten die Grundeinstellungen.\n")) << c.name;
    wait_until_settled(*host);
    EXPECT_THAT(host->stderr_text(),
                HasSubstr("state.json wurde nicht angenommen und liegt jetzt "
                          "als " +
                          (data_of(home.path()) / "state.json.rejected-").string()))
        << c.name;
    std::vector<fs::file_type> kept;
    for (const auto& entry : fs::directory_iterator(data_of(home.path())))
      if (entry.path().filename().string().starts_with("state.json.rejected-"))
        kept.push_back(entry.symlink_status().type());
    EXPECT_THAT(kept, ::testing::ElementsAre(c.kind)) << c.name;
    // The defaults serve, and the first change writes a record of its own in its place.
    EXPECT_EQ(host->post("/switch", R"({"game":"minen"})").status, 200) << c.name;
    EXPECT_EQ(fs::symlink_status(data_of(home.path()) / "state.json").type(),
              fs::file_type::regular)
        << c.name;

    const auto peak = peak_kib_after_sigterm(*host, std::chrono::seconds(10));
    ASSERT_TRUE(peak) << c.name << ": SIGTERM did not end the host";
    EXPECT_LT(*peak, reference + SLACK_KIB)
        << c.name << ": a plain host peaks at " << reference << " KiB";
    std::printf("host with state.json a %s: peak %ld KiB (a plain host: %ld KiB)\n", c.name, *peak,
                reference);
  }
}

TEST(HostOddFiles, APortThatIsNoLongerItsFileDoesNotHoldTheExitUp) {
  const long reference = reference_peak_kib();
  const OddFile cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       fs::file_type::symlink},
  };
  for (const OddFile& c : cases) {
    test::TempDir home;
    auto host = host_on(home, [](const fs::path&) {});
    wait_until_settled(*host);
    const fs::path port = data_of(home.path()) / "port";
    fs::remove(port);
    c.make(port);

    const auto peak = peak_kib_after_sigterm(*host, std::chrono::seconds(10));
    ASSERT_TRUE(peak) << c.name << ": SIGTERM did not end the host";
    EXPECT_EQ(host->wait_exit(), 0) << c.name;
    EXPECT_LT(*peak, reference + SLACK_KIB)
        << c.name << ": a plain host peaks at " << reference << " KiB";
    // Not the file the host wrote: it stays. While the host runs, its keeper puts its own "port"
    // back in place of one that is not its (the watch saw the removal): when that came before the
    // signal, the end removed the host's own file, and nothing is left.
    const fs::file_type left = fs::symlink_status(port).type();
    EXPECT_TRUE(left == c.kind || left == fs::file_type::not_found) << c.name;
    std::printf("host ending with port a %s: peak %ld KiB (a plain host: %ld KiB)\n", c.name, *peak,
                reference);
  }
}

} // namespace
} // namespace lt
