// The data folder's lock: one holder, never a folder of another account, and a lock that notices
// its folder was removed or replaced and takes the new one when it is free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/data_dir_guard.hpp"
#include "base/data_dir_lock.hpp"
#include "base/data_dir_watch.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using State = DataDirLock::State;

TEST(DataDirLock, OneHolderAtATime) {
  TempDir dir;
  DataDirLock first(dir.path());
  ASSERT_EQ(first.state(), State::Held);
  EXPECT_TRUE(first.holds_current_folder());
  {
    DataDirLock second(dir.path()); // its own open file: a second host, as the system sees it
    EXPECT_EQ(second.state(), State::HeldByOther);
    EXPECT_FALSE(second.holds_current_folder());
  }
  EXPECT_EQ(DataDirLock(dir / "missing").state(), State::Unavailable);
}

TEST(DataDirLock, AFolderOfAnotherAccountIsNeverTaken) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give a folder to another account";
  TempDir dir;
  const fs::path theirs = dir / "theirs";
  fs::create_directories(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_EQ(DataDirLock(theirs).state(), State::OwnedByOther);
  ::chmod(theirs.c_str(), 0700); // closed to this account as well
  EXPECT_EQ(DataDirLock(theirs).state(), State::OwnedByOther);
}

// What a replaced folder does to the lock: the new folder is free and is taken, unless another
// process took it first.
TEST(DataDirLock, FollowsItsFolder) {
  struct Case {
    const char* name;
    bool removed_only; // removed, not replaced: take_again makes it anew
    bool other_takes_it;
    State after;
  };
  const Case cases[] = {
      {"replaced", false, false, State::Held},
      {"removed", true, false, State::Held},
      {"replaced and taken by another", false, true, State::HeldByOther},
  };
  for (const auto& c : cases) {
    TempDir root;
    const fs::path dir = root / "data";
    fs::create_directories(dir);
    DataDirLock lock(dir);
    ASSERT_EQ(lock.state(), State::Held) << c.name;
    fs::rename(dir, root / "old");
    if (!c.removed_only)
      fs::create_directories(dir);
    EXPECT_FALSE(lock.holds_current_folder()) << c.name;
    std::unique_ptr<DataDirLock> other;
    if (c.other_takes_it)
      other = std::make_unique<DataDirLock>(dir);
    EXPECT_EQ(lock.take_again(), c.after) << c.name;
    EXPECT_EQ(lock.holds_current_folder(), c.after == State::Held) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << c.name;
    if (c.removed_only) {
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    }
  }
}

// The process-wide guard that every write into the data folder asks first.
TEST(DataDirGuard, ClaimsTakeAReplacedFolderAgainOrRefuseItForGood) {
  TempDir root;
  const fs::path dir = root / "data";
  fs::create_directories(dir);
  int restored = 0;
  std::vector<std::pair<State, fs::path>> lost;
  guard_data_dir(std::make_unique<DataDirLock>(dir));
  on_data_dir_taken_again([&] { ++restored; });
  on_data_dir_lost([&](State state, const fs::path& folder) { lost.emplace_back(state, folder); });

  EXPECT_EQ(claim_data_dir(root / "elsewhere").kind, DirClaim::Kind::Unguarded);
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::Held);
  EXPECT_EQ(claim_data_dir(root / "." / "data").kind, DirClaim::Kind::Held);

  fs::remove_all(dir);
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::TakenAgain);
  EXPECT_EQ(restored, 1);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::Held);
  EXPECT_TRUE(lost.empty());

  fs::rename(dir, root / "gone");
  fs::create_directories(dir);
  {
    DataDirLock other(dir);
    ASSERT_EQ(other.state(), State::Held);
    const DirClaim refused = claim_data_dir(dir);
    EXPECT_FALSE(refused.may_write());
    EXPECT_NE(refused.why.find("ein anderer lumatrellis"), std::string::npos) << refused.why;
    EXPECT_EQ(restored, 1);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0], std::make_pair(State::HeldByOther, dir));
  }
  // The other one let go, but the folder holds its record now: it is never taken back, and the
  // loss was told once.
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::NotOurs);
  EXPECT_EQ(DataDirLock(dir).state(), State::Held);
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(lost.size(), 1u);

  guard_data_dir(nullptr);
  on_data_dir_taken_again(nullptr);
  on_data_dir_lost(nullptr);
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::Unguarded);
}

// Waits up to five seconds for `done`.
template <class Check> bool eventually(Check done) {
  for (int i = 0; i < 500 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// The watch takes the folder back the moment it goes, however it goes, without any write: a
// second holder that comes afterwards finds it locked.
TEST(DataDirWatch, AFolderRemovedOrMovedAwayIsTakenAgainAtOnce) {
  TempDir root;
  const fs::path parent = root / "share";
  const fs::path dir = parent / "data";
  fs::create_directories(dir);
  std::atomic<int> restored{0};
  guard_data_dir(std::make_unique<DataDirLock>(dir));
  on_data_dir_taken_again([&] { ++restored; });
  {
    std::atomic<int> looks{0};
    DataDirWatch watch(dir, [&] {
      ++looks;
      (void)claim_data_dir(dir);
    });
    const std::function<void()> ways[] = {
        [&] { fs::remove_all(dir); },
        [&] { fs::rename(dir, root / "moved-away"); },
        // The parent folder goes with it: both are made again.
        [&] { fs::rename(parent, root / "parent-moved-away"); },
        // An empty folder renamed over it (the folder made again is empty too) replaces it.
        [&] {
          fs::create_directories(root / "empty");
          fs::rename(root / "empty", dir);
        },
    };
    int expected = 0;
    for (const auto& go : ways) {
      go();
      ++expected;
      ASSERT_TRUE(eventually([&] { return restored.load() >= expected; }))
          << "way " << expected << ": the folder was not taken again";
      EXPECT_TRUE(fs::is_directory(dir));
      EXPECT_EQ(DataDirLock(dir).state(), State::HeldByOther) << "way " << expected;
      EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::Held);
    }
    // Files in the folder and other names beside it are none of the watch's business.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int settled = looks.load();
    for (int i = 0; i < 20; ++i) {
      test::write_file(dir / ("file" + std::to_string(i)), "x");
      test::write_file(parent / ("data" + std::to_string(i)), "x");
      fs::create_directories(parent / ("dat" + std::to_string(i)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(looks.load(), settled);
  }
  guard_data_dir(nullptr);
  on_data_dir_taken_again(nullptr);
}

} // namespace
} // namespace lt
