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
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/data_dir_claim.hpp"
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

// Exit status of a child whose namespaces (or account) cannot be had here.
constexpr int SKIP = 77;

// Runs `body` in a child process after `setup` (new namespaces, another account), and answers
// `body`'s answer: 0 for what was expected, SKIP when `setup` failed.
int in_child(const std::function<bool()>& setup, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(setup() ? body() : SKIP);
  if (child < 0)
    return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool write_proc(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A user namespace of this process's own with its account as root in it, as `unshare -r` makes
// one (no privilege needed where the system allows user namespaces).
bool own_user_namespace(int more_namespaces) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  return ::unshare(CLONE_NEWUSER | more_namespaces) == 0 &&
         write_proc("/proc/self/setgroups", "deny") &&
         write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A mount namespace of its own in which `from` is bound at `to`.
bool bind_privately(const fs::path& from, const fs::path& to) {
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// The lock as another process sees it: 0 when it is held by `holder` and that one is named.
int refused_naming(const fs::path& dir, pid_t holder) {
  const DataDirLock lock(dir);
  if (lock.state() != State::HeldByOther) {
    std::fprintf(stderr, "%s: not refused\n", dir.c_str());
    return 1;
  }
  if (lock.holder() != holder) {
    std::fprintf(stderr, "%s: holder %d, not %d\n", dir.c_str(), lock.holder(), holder);
    return 2;
  }
  return 0;
}

// The same folder through a way that none of the lock's names cover: bound elsewhere in a mount
// namespace of its own (as root, and in a user namespace as any account may), or from another
// network namespace, where the abstract names are others. The folder's own lock refuses it, and
// the refusal names the holder's process.
TEST(DataDirLock, AnotherWayToTheSameFolderIsRefusedAndNamesTheHolder) {
  TempDir root;
  const fs::path dir = root / "real" / "data";
  fs::create_directories(dir);
  fs::create_directories(root / "bound");
  DataDirLock first(dir);
  ASSERT_EQ(first.state(), State::Held);
  const pid_t me = ::getpid();
  struct Case {
    const char* name;
    std::function<bool()> setup;
    fs::path path;
  };
  const Case cases[] = {
      {"same namespaces", [] { return true; }, dir},
      {"bind mount, root's mount namespace",
       [&] { return ::unshare(CLONE_NEWNS) == 0 && bind_privately(root / "real", root / "bound"); },
       root / "bound" / "data"},
      {"bind mount, own user and mount namespace",
       [&] { return own_user_namespace(CLONE_NEWNS) && bind_privately(root / "real", root / "bound"); },
       root / "bound" / "data"},
      {"another network namespace", [] { return ::unshare(CLONE_NEWNET) == 0; }, dir},
      {"own user and network namespace", [] { return own_user_namespace(CLONE_NEWNET); }, dir},
  };
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = in_child(c.setup, [&] { return refused_naming(c.path, me); });
    if (result == SKIP) {
      std::printf("skipped: %s (not allowed here)\n", c.name);
      continue;
    }
    ++tried;
    EXPECT_EQ(result, 0);
  }
  if (tried < 2)
    GTEST_SKIP() << "no namespaces here";
}

// A folder made anew under the name is free until its holder locks it again: for a host in
// another network namespace (which does not see the names) it is taken by whoever comes first.
TEST(DataDirLock, AFolderMadeAnewIsLockedAgainByItsHolder) {
  TempDir root;
  const fs::path dir = root / "data";
  fs::create_directories(dir);
  DataDirLock first(dir);
  ASSERT_EQ(first.state(), State::Held);
  const auto other_network = [] { return ::unshare(CLONE_NEWNET) == 0; };
  if (in_child(other_network, [] { return 0; }) == SKIP)
    GTEST_SKIP() << "no network namespaces here";

  // The holder comes first.
  fs::remove_all(dir);
  EXPECT_EQ(first.hold_current_folder(), State::Held) << "nothing to lock while it is missing";
  fs::create_directories(dir);
  EXPECT_EQ(first.hold_current_folder(), State::Held);
  EXPECT_EQ(in_child(other_network, [&] { return refused_naming(dir, ::getppid()); }), 0);

  // Another host comes first: the holder is told who has the folder now.
  fs::remove_all(dir);
  fs::create_directories(dir);
  int go[2], ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    ::close(go[1]);
    ::close(ready[0]);
    if (!other_network())
      ::_exit(SKIP);
    const DataDirLock second(dir);
    const char held = second.state() == State::Held ? 'y' : 'n';
    [[maybe_unused]] const ssize_t told = ::write(ready[1], &held, 1);
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(go[0], &byte, 1); // until the test lets it go
    ::_exit(0);
  }
  ASSERT_GT(other, 0);
  ::close(go[0]);
  ::close(ready[1]);
  char held = 0;
  EXPECT_EQ(::read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_EQ(first.hold_current_folder(), State::HeldByOther);
  EXPECT_EQ(first.holder(), other);
  ::close(go[1]);
  ::close(ready[0]);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(first.hold_current_folder(), State::Held) << "let go: the holder takes it again";
}

// Runs `hold` as the account nobody in a child process until the object goes; skips the calling
// test without root.
class AsNobody {
public:
  explicit AsNobody(const std::function<bool()>& hold) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(go_) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go_[1]);
      const char ok =
          ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 && hold()
              ? 'y'
              : 'n';
      [[maybe_unused]] const ssize_t told = ::write(ready[1], &ok, 1);
      char byte;
      [[maybe_unused]] const ssize_t n = ::read(go_[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go_[0]);
    char ok = 'n';
    holding_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~AsNobody() {
    ::close(go_[1]);
    if (pid_ > 0)
      ::waitpid(pid_, nullptr, 0);
  }
  bool holding() const { return holding_; }

private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  bool holding_ = false;
};

// Binds each name with a stream socket, listening or not.
bool bind_names(const std::vector<std::string>& names, bool listening) {
  for (const std::string& name : names) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        (listening && ::listen(fd, 1) != 0))
      return false;
  }
  return true;
}

// Names another account holds (bound first, listening or not) are passed over: the folder's own
// lock keeps a second holder away, and names the first.
TEST(DataDirLock, NamesOfAnotherAccountArePassedOver) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another account";
  for (const bool listening : {true, false}) {
    SCOPED_TRACE(listening ? "listening" : "bound only");
    TempDir root;
    const fs::path dir = root / "data";
    fs::create_directories(dir);
    const AsNobody names([&] { return bind_names(data_dir_lock_names(dir), listening); });
    ASSERT_TRUE(names.holding());
    DataDirLock first(dir);
    ASSERT_EQ(first.state(), State::Held);
    EXPECT_EQ(first.passed_over(), std::set<uid_t>{65534});
    DataDirLock second(dir);
    EXPECT_EQ(second.state(), State::HeldByOther);
    EXPECT_EQ(second.holder(), ::getpid());
  }
}

// A folder another account could open (one made before folders were 0700) and locks: its lock is
// passed over, the names keep a second holder away.
TEST(DataDirLock, AFolderLockOfAnotherAccountIsPassedOver) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another account";
  TempDir root;
  const fs::path dir = root / "data";
  fs::create_directories(dir);
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const AsNobody locker([&] {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    return fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  });
  ASSERT_TRUE(locker.holding());
  DataDirLock first(dir);
  ASSERT_EQ(first.state(), State::Held);
  EXPECT_EQ(first.passed_over(), std::set<uid_t>{65534});
  DataDirLock second(dir);
  EXPECT_EQ(second.state(), State::HeldByOther);
  EXPECT_EQ(second.holder(), ::getpid());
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
  std::vector<std::string> lost;
  set_claimed_data_dir(dir);
  on_data_dir_lost([&](const std::string& line) { lost.push_back(line); });

  EXPECT_EQ(claim_data_dir(root / "elsewhere").kind, DirClaim::Kind::NotHeld);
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
    EXPECT_EQ(lost, std::vector<std::string>{"Der Datenordner " + dir.string() +
                                              " gehört jetzt einem anderen Konto; dieser "
                                              "lumatrellis endet."}); // and told once
  }
  EXPECT_TRUE(lost.size() <= 1);

  set_claimed_data_dir({});
  on_data_dir_lost(nullptr);
  EXPECT_EQ(claim_data_dir(dir).kind, DirClaim::Kind::NotHeld);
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
    if (read_whole_file(dir / "port", 16) != "1")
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
      // Another process's file renamed onto a kept name.
      [&] { (void)replace_private_file(dir / "port", "2", Durability::Plain); },
  };
  int way = 0;
  for (const auto& go : ways) {
    ++way;
    if (way == 8)
      fs::create_directories(dir / "plugin" / "bin");
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the last look has settled
    const int before = looks.load();
    go();
    ASSERT_TRUE(eventually(
        [&] { return looks.load() > before && read_whole_file(dir / "port", 16) == "1"; }))
        << "way " << way << ": no word";
  }
  // Other files in the folder and other names beside it are none of the watch's business. (The
  // last restore's own rename brings one more look first: wait until it is through.)
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const int settled = looks.load();
  for (int i = 0; i < 20; ++i) {
    test::write_file(dir / ("file" + std::to_string(i)), "x");
    fs::remove(dir / ("file" + std::to_string(i)));
    test::write_file(parent / ("data" + std::to_string(i)), "x");
    fs::create_directories(parent / ("dat" + std::to_string(i)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(looks.load(), settled);
}

} // namespace
} // namespace lt
