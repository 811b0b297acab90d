// Saving "state.json" fails while the data folder is read-only or its disk is full: the host says
// so once, keeps answering and counting, says so once more when saving works again, and then has
// every acknowledged turn on disk, also across a SIGKILL and at a quit by signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "../temp_dir.hpp"
#include "domain/store.hpp"
#include "host_process.hpp"
#include "private_tmpfs.hpp"

namespace lt::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* FAILING = "/state.json ließ sich nicht speichern (";
constexpr const char* WORKING_AGAIN = "/state.json wird wieder gespeichert.\n";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// How the folder stops taking the save, and how it takes it again.
struct Fault {
  const char* name;
  std::string breaks; // a shell command in the folder's namespace; $D is the folder
  std::string mends;
};

class SaveFailure : public testing::TestWithParam<Fault> {
protected:
  void SetUp() override {
    tmpfs_ = PrivateTmpfs::make(data_, "64m"); // room for any build of the plugin copy
    if (!tmpfs_)
      GTEST_SKIP() << "this system gives a test no mount namespace of its own";
    options_.home = home_.path();
    options_.launcher = tmpfs_->launcher();
    options_.view_root = tmpfs_->view_root();
  }

  void TearDown() override { host_.reset(); }

  // A first start also copies the plugin into the folder; the fault waits until that is done
  // (its status lines come at the end of the hook-up), as a read-only remount waits for no
  // file open for writing.
  void start(bool first = true) {
    host_ = std::make_unique<HostProcess>(options_);
    ASSERT_NE(host_->wait_for_port(), 0) << host_->stderr_text();
    if (first) {
      ASSERT_TRUE(host_->wait_for_stderr("lumatrellis: Plugin ", std::chrono::seconds(30)))
          << host_->stderr_text();
    }
  }

  bool in_folder(const std::string& command) {
    return tmpfs_->run("D='" + data_.string() + "'; " + command);
  }

  std::uint32_t turns_on_disk() {
    std::optional<Persisted> p = parse_persisted(read_text_file(host_->data_dir() / "state.json"));
    EXPECT_TRUE(p) << "state.json does not load";
    return p ? p->turns_today : 0;
  }

  void turn() { EXPECT_EQ(host_->post("/turn/start", R"({"session":"s1"})").status, 204); }

  TempDir home_;
  fs::path data_ = home_ / ".local/share/de.quintabrook.lumatrellis";
  std::unique_ptr<PrivateTmpfs> tmpfs_;
  HostOptions options_;
  std::unique_ptr<HostProcess> host_;
};

TEST_P(SaveFailure, IsReportedOnceAndLosesNoAcknowledgedTurn) {
  start();
  ASSERT_EQ(host_->post("/arm", R"({"session":"s1"})").status, 200);
  turn();
  ASSERT_EQ(turns_on_disk(), 1u);

  ASSERT_TRUE(in_folder(GetParam().breaks));
  for (int i = 0; i < 3; ++i)
    turn();
  ASSERT_TRUE(host_->wait_for_stderr(FAILING)) << host_->stderr_text();
  EXPECT_EQ(turns_on_disk(), 1u); // the old file, whole
  EXPECT_EQ(count(host_->stderr_text(), FAILING), 1u) << host_->stderr_text();
  EXPECT_THAT(host_->post("/status", R"({"session":"s1"})").body,
              testing::HasSubstr(R"("armed":true)"));

  ASSERT_TRUE(in_folder(GetParam().mends));
  turn();
  ASSERT_TRUE(host_->wait_for_stderr(WORKING_AGAIN)) << host_->stderr_text();
  EXPECT_EQ(turns_on_disk(), 5u);
  turn();
  const std::string err = host_->stderr_text();
  EXPECT_EQ(count(err, FAILING), 1u) << err;
  EXPECT_EQ(count(err, WORKING_AGAIN), 1u) << err;
  EXPECT_LT(err.find(FAILING), err.find(WORKING_AGAIN)) << err;

  // Killed at once: every acknowledged turn is on disk, and the next host counts on from there.
  ::kill(host_->pid(), SIGKILL);
  ASSERT_TRUE(host_->wait_exit());
  start(false);
  EXPECT_EQ(turns_on_disk(), 6u);
  EXPECT_THAT(host_->stderr_text(), testing::Not(testing::HasSubstr("nicht angenommen")));
}

// A quit while the last save failed saves again on the way out.
TEST_P(SaveFailure, AQuitSavesWhatTheLastFailedSaveMissed) {
  start();
  ASSERT_EQ(host_->post("/arm", R"({"session":"s1"})").status, 200);
  turn();
  ASSERT_TRUE(in_folder(GetParam().breaks));
  turn();
  turn();
  ASSERT_TRUE(host_->wait_for_stderr(FAILING)) << host_->stderr_text();
  ASSERT_TRUE(in_folder(GetParam().mends));

  ::kill(host_->pid(), SIGTERM);
  EXPECT_EQ(host_->wait_exit(), 0);
  EXPECT_EQ(turns_on_disk(), 3u);
  EXPECT_EQ(count(host_->stderr_text(), WORKING_AGAIN), 1u) << host_->stderr_text();
}

// A quit while saving still fails: the changes the failing saves missed are lost, and the host
// says so on its way out.
TEST_P(SaveFailure, AQuitWhileSavingStillFailsSaysSo) {
  start();
  ASSERT_EQ(host_->post("/arm", R"({"session":"s1"})").status, 200);
  turn();
  ASSERT_TRUE(in_folder(GetParam().breaks));
  turn();
  ASSERT_TRUE(host_->wait_for_stderr(FAILING)) << host_->stderr_text();

  ::kill(host_->pid(), SIGTERM);
  EXPECT_EQ(host_->wait_exit(), 0);
  const std::string err = host_->stderr_text();
  EXPECT_THAT(err, testing::HasSubstr("/state.json ließ sich auch beim Beenden nicht speichern ("))
      << err;
  EXPECT_THAT(err, testing::HasSubstr("die Änderungen seit der letzten gelungenen Speicherung "
                                      "sind verloren.\n"));
  EXPECT_EQ(count(err, FAILING), 1u) << err;
  EXPECT_EQ(turns_on_disk(), 1u);
  ASSERT_TRUE(in_folder(GetParam().mends));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveFailure,
    testing::Values(Fault{"read_only", "mount -o remount,ro \"$D\"", "mount -o remount,rw \"$D\""},
                    Fault{"disk_full", "dd if=/dev/zero of=\"$D/filler\" bs=64k 2>/dev/null; true",
                          "rm \"$D/filler\""}),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

} // namespace
} // namespace lt::test
