// The data folder's lock, the check before each write into it, and the watch on it: one holder
// whatever happens to the folder, never a folder of another account, and a word the moment the
// folder or one of the files kept in it goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/data_dir_guard.hpp"
#include "base/data_dir_lock.hpp"
#include "base/data_dir_watch.hpp"
#include "base/private_files.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using State = DataDirLock::State;

void swap_folders(const fs::path& a, const fs::path& b) {
  ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
      << std::strerror(errno);
}

// Whatever is done to the folder or its parent, a second holder is refused while the first one
// holds it, also once the folder is there again; when the first one lets go, the next takes it.
TEST(DataDirLock, NothingDoneToTheFolderFreesIt) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root, const fs::path& dir)> go;
  };
  const Case cases[] = {
      {"removed", [](const fs::path&, const fs::path& dir) { fs::remove_all(dir); }},
      {"moved away", [](const fs::path& root, const fs::path& dir) { fs::rename(dir, root / "old"); }},
      {"swapped with another folder",
       [](const fs::path& root, const fs::path& dir) {
         fs::create_directories(root / "other");
         swap_folders(dir, root / "other");
       }},
      {"parent removed",
       [](const fs::path&, const fs::path& dir) { fs::remove_all(dir.parent_path()); }},
      {"parent moved away",
       [](const fs::path& root, const fs::path& dir) {
         fs::rename(dir.parent_path(), root / "old-share");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path dir = root / "share" / "data";
    fs::create_directories(dir);
    auto first = std::make_unique<DataDirLock>(dir);
    ASSERT_EQ(first->state(), State::Held);
    EXPECT_EQ(DataDirLock(dir).state(), State::HeldByOther);
    c.go(root.path(), dir);
    EXPECT_EQ(DataDirLock(dir).state(), State::HeldByOther) << "while the folder is missing";
    fs::create_directories(dir);
    EXPECT_EQ(DataDirLock(dir).state(), State::HeldByOther) << "once it is there again";
    first.reset();
    EXPECT_EQ(DataDirLock(dir).state(), State::Held);
  }
}

// The same folder through another path: through a link in the path, or given with "..".
TEST(DataDirLock, AnotherPathToTheSameFolderIsRefused) {
  TempDir root;
  const fs::path dir = root / "real" / "data";
  fs::create_directories(dir);
  fs::create_directory_symlink(root / "real", root / "link");
  DataDirLock first(dir);
  ASSERT_EQ(first.state(), State::Held);
  EXPECT_EQ(DataDirLock(root / "link" / "data").state(), State::HeldByOther);
  EXPECT_EQ(DataDirLock(root / "real" / ".." / "real" / "data").state(), State::HeldByOther);
  // A link replaced after the first start: the path as given is still the first one's.
  fs::remove(root / "link");
  fs::create_directories(root / "elsewhere" / "data");
  fs::create_directory_symlink(root / "elsewhere", root / "link");
  {
    DataDirLock through_link(root / "link" / "data");
    ASSERT_EQ(through_link.state(), State::Held);
    fs::remove(root / "link");
    fs::create_directory_symlink(root / "real", root / "link");
    EXPECT_EQ(DataDirLock(root / "link" / "data").state(), State::HeldByOther);
  }
  // Folders beside it are others.
  fs::create_directories(root / "real" / "data2");
  EXPECT_EQ(DataDirLock(root / "real" / "data2").state(), State::Held);
  EXPECT_NE(data_dir_lock_names(dir), data_dir_lock_names(root / "real" / "data2"));
}

// A lock that cannot be taken at all (no socket to be had) says why; the host then does not start.
TEST(DataDirLock, NoSocketMakesItUnavailable) {
  TempDir root;
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_NOFILE, &none);
    const DataDirLock lock(root.path());
    ::_exit(lock.state() == State::Unavailable && !lock.error().empty() ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(DataDirLock(root.path()).state(), State::Held); // nothing was left bound
}

// A program the host starts does not inherit the lock: one that outlives the host would keep the
// folder from the next start.
TEST(DataDirLock, AChildProcessDoesNotKeepIt) {
  TempDir root;
  auto lock = std::make_unique<DataDirLock>(root.path());
  ASSERT_EQ(lock->state(), State::Held);
  // The pipe closes in the child when it runs the program: from then on only that program holds
  // what the child inherited.
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  ::close(started[1]);
  char byte;
  EXPECT_EQ(::read(started[0], &byte, 1), 0);
  ::close(started[0]);
  lock.reset();
  EXPECT_EQ(DataDirLock(root.path()).state(), State::Held);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// The process-wide check that every write into the data folder makes first.
TEST(DataDirGuard, OnlyAFolderOfAnotherAccountIsRefusedAndThatForGood) {
  TempDir root;
  const fs::path dir = root / "data";
  fs::create_directories(dir);
  std::vector<fs::path> lost;
  guard_data_dir(dir);
  on_data_dir_lost([&](const fs::path& folder) { lost.push_back(folder); });

  EXPECT_EQ(claim_data_dir(root / "elsewhere").kind, DirClaim::Kind::Unguarded);
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::Ours);
  EXPECT_EQ(claim_data_dir(root / "." / "data").kind, DirClaim::Kind::Ours);
  fs::remove_all(dir);
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::Ours); // the writer makes it
  fs::create_directories(dir);

  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    const DirClaim refused = claim_data_dir(dir);
    EXPECT_FALSE(refused.may_write());
    EXPECT_EQ(refused.why, dir.string() + " gehört jetzt einem anderen Konto");
    ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0);
    EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::NotOurs); // never taken back
    EXPECT_EQ(lost, std::vector<fs::path>{dir});                  // and told once
  }
  EXPECT_TRUE(lost.size() <= 1);

  guard_data_dir({});
  on_data_dir_lost(nullptr);
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::Unguarded);
}

// Waits up to five seconds for `done`.
template <class Check> bool eventually(Check done) {
  for (int i = 0; i < 500 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// The watch tells the moment the folder goes, however it goes, and when one of the named files
// in it goes; after each word it follows the folder made again.
TEST(DataDirWatch, TellsWhenTheFolderOrANamedEntryGoes) {
  TempDir root;
  const fs::path parent = root / "share";
  const fs::path dir = parent / "data";
  fs::create_directories(dir);
  std::atomic<int> looks{0};
  // Like the host's keeper: puts the folder and its file "port" back.
  const auto restore = [&] {
    (void)create_private_dir(dir);
    if (!fs::exists(dir / "port"))
      (void)replace_private_file(dir / "port", "1", Durability::Plain);
    ++looks;
  };
  restore();
  DataDirWatch watch(dir, {"port", "plugin"}, restore);
  std::error_code ec;
  const std::function<void()> ways[] = {
      // A removal may meet the folder being made again: it stops there, as `rm -rf` would.
      [&] { fs::remove_all(dir, ec); },
      [&] { fs::rename(dir, root / "moved-away"); },
      [&] {
        fs::create_directories(root / "swapped");
        swap_folders(dir, root / "swapped");
      },
      // The parent folder goes with it.
      [&] { fs::rename(parent, root / "parent-moved-away"); },
      [&] { fs::remove_all(parent, ec); },
      // A named file in the folder made again: the watch follows the new folder.
      [&] { fs::remove(dir / "port"); },
      [&] { fs::rename(dir / "port", root / "port-moved-away"); },
      [&] { fs::remove_all(dir / "plugin"); },
  };
  int way = 0;
  for (const auto& go : ways) {
    ++way;
    if (way == 8)
      fs::create_directories(dir / "plugin" / "bin");
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the last look has settled
    const int before = looks.load();
    go();
    ASSERT_TRUE(eventually([&] { return looks.load() > before && fs::exists(dir / "port"); }))
        << "way " << way << ": no word";
  }
  // Other files in the folder and other names beside it are none of the watch's business.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int settled = looks.load();
  for (int i = 0; i < 20; ++i) {
    test::write_file(dir / ("file" + std::to_string(i)), "x");
    fs::remove(dir / ("file" + std::to_string(i)));
    test::write_file(parent / ("data" + std::to_string(i)), "x");
    fs::create_directories(parent / ("dat" + std::to_string(i)));
  }
  (void)replace_private_file(dir / "port", "2", Durability::Plain); // replaced, not gone
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(looks.load(), settled);
}

} // namespace
} // namespace lt
