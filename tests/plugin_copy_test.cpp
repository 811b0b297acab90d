// The plugin copy in the data directory: version reading, the recursive copy and which status
// line a start reports.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "link/plugin_copy.hpp"
#include "link_test_support.hpp"

namespace fs = std::filesystem;
using lt::testing::read_file;
using lt::testing::TempDir;
using lt::testing::write_file;

namespace {

void make_plugin(const fs::path& dir, const std::string& version, const std::string& tool = "v") {
  write_file(dir / ".claude-plugin/plugin.json",
             "{\"name\":\"lumatrellis\",\"version\":\"" + version + "\"}");
  write_file(dir / "bin/trell", tool);
  fs::permissions(dir / "bin/trell", fs::perms::owner_all | fs::perms::group_read);
}

} // namespace

TEST(ReadPluginVersion, AcceptsOnlyAStringVersionInAJsonObject) {
  struct Case {
    const char* name;
    std::optional<std::string> content; // none: no file at all
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain", R"({"name":"x","version":"1.2.0"})", "1.2.0"},
      {"white space and other keys", " \n{\"a\":[1,{}],\n \"version\" : \"0.4.2\" }\n", "0.4.2"},
      {"no file", std::nullopt, std::nullopt},
      {"empty file", "", std::nullopt},
      {"not json", "version=1", std::nullopt},
      {"array root", R"(["version","1"])", std::nullopt},
      {"no version key", R"({"name":"x"})", std::nullopt},
      {"number version", R"({"version":1.2})", std::nullopt},
      {"null version", R"({"version":null})", std::nullopt},
      {"trailing text", R"({"version":"1"} x)", std::nullopt},
      {"not utf-8", "{\"version\":\"1\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.content)
      write_file(dir / ".claude-plugin/plugin.json", *c.content);
    EXPECT_EQ(lt::read_plugin_version(dir.path()), c.expected) << c.name;
  }
}

TEST(CopyDirAll, CopiesTreeKeepsModesOverwritesAndKeepsExtras) {
  TempDir tmp;
  const fs::path src = tmp / "src", dst = tmp / "deep/dst";
  make_plugin(src, "2.0.0", "new tool");
  fs::permissions(src / "bin/trell", fs::perms::owner_all | fs::perms::group_exec);
  write_file(src / "hooks/hooks.json", "{}");
  fs::create_directories(src / "empty");
  // An older copy: its tool has other bits and content, and it holds a file the source lacks.
  write_file(dst / "bin/trell", "old tool");
  fs::permissions(dst / "bin/trell", fs::perms::owner_read | fs::perms::owner_write);
  write_file(dst / "stale.txt", "mine");

  ASSERT_TRUE(lt::copy_dir_all(src, dst).ok());
  EXPECT_EQ(read_file(dst / "bin/trell"), "new tool");
  EXPECT_EQ(fs::status(dst / "bin/trell").permissions(),
            fs::perms::owner_all | fs::perms::group_exec);
  EXPECT_EQ(read_file(dst / "hooks/hooks.json"), "{}");
  EXPECT_TRUE(fs::is_directory(dst / "empty"));
  EXPECT_EQ(read_file(dst / "stale.txt"), "mine");
}

TEST(CopyDirAll, TheCopyHasTheSourcesExactModesWhateverTheUmask) {
  struct Case {
    mode_t source;
    mode_t umask;
  };
  const Case cases[] = {
      {0755, 022}, {0755, 077}, {0700, 0}, {0644, 027}, {0600, 0}, {0750, 077}, {0640, 0},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    write_file(tmp / "src/bin/trell", "tool");
    ASSERT_EQ(::chmod((tmp / "src/bin/trell").c_str(), c.source), 0);
    // The older copy is wider than every source, and a copy cut short left its temporary file.
    write_file(tmp / "dst/bin/trell", "old tool");
    ASSERT_EQ(::chmod((tmp / "dst/bin/trell").c_str(), 0777), 0);
    write_file(tmp / "dst/bin/trell.tmp-0123456789abcdef", "half");

    const mode_t old_mask = ::umask(c.umask);
    const lt::Status copied = lt::copy_dir_all(tmp / "src", tmp / "dst");
    ::umask(old_mask);
    ASSERT_TRUE(copied.ok()) << copied.error();
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "dst/bin/trell").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.source) << std::oct << c.source << " under umask " << c.umask;
    EXPECT_EQ(read_file(tmp / "dst/bin/trell"), "tool");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "dst/bin"), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
  }
}

// The descriptors of this process that lead into `dir` and would stay open in a program it starts.
std::set<std::string> inheritable_files_under(const fs::path& dir) {
  std::set<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const int fd = std::atoi(it->path().filename().c_str());
    std::error_code link_ec;
    const fs::path target = fs::read_symlink(it->path(), link_ec);
    const int flags = ::fcntl(fd, F_GETFD);
    if (!link_ec && flags >= 0 && (flags & FD_CLOEXEC) == 0 &&
        target.string().starts_with(dir.string() + "/"))
      found.insert(target.string());
  }
  return found;
}

// The host starts programs (the terminal lookup, `claude`) on other threads while it copies the
// plugin: none of them may inherit a file of the copy. A large file keeps both files open long
// enough for the watch to see them.
TEST(CopyDirAll, NoFileOfTheCopyIsOpenWithoutCloseOnExec) {
  TempDir tmp;
  const std::string tool(32 << 20, 't');
  write_file(tmp / "src/bin/trell", tool);
  std::atomic<bool> done = false;
  lt::Status copied = lt::ok_status();
  std::thread copier([&] {
    copied = lt::copy_dir_all(tmp / "src", tmp / "dst");
    done = true;
  });
  std::set<std::string> seen;
  int looks = 0;
  while (!done) {
    seen.merge(inheritable_files_under(tmp.path()));
    ++looks;
  }
  copier.join();
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_TRUE(read_file(tmp / "dst/bin/trell") == tool);
  EXPECT_TRUE(seen.empty()) << "inheritable: " << *seen.begin() << " (" << looks << " looks)";
}

TEST(CopyDirAll, ReplacesAToolThatIsRunning) {
  // Hooks run the copy's tool while the host may be updating it.
  TempDir tmp;
  fs::create_directories(tmp / "src/bin");
  fs::copy_file("/bin/sleep", tmp / "src/bin/trell");
  fs::create_directories(tmp / "dst/bin");
  fs::copy_file("/bin/sleep", tmp / "dst/bin/trell");
  const pid_t running = ::fork();
  if (running == 0) {
    const std::string tool = (tmp / "dst/bin/trell").string();
    ::execl(tool.c_str(), tool.c_str(), "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the child runs the tool (its executable is the file, not this test).
  const std::string exe_link = "/proc/" + std::to_string(running) + "/exe";
  for (int i = 0; i < 500 && fs::read_symlink(exe_link).filename() != "trell"; ++i)
    ::usleep(2000);
  const lt::Status copied = lt::copy_dir_all(tmp / "src", tmp / "dst");
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  EXPECT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(read_file(tmp / "dst/bin/trell"), read_file("/bin/sleep"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "dst/bin"), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
}

TEST(CopyDirAll, ReportsTheFirstError) {
  TempDir tmp;
  EXPECT_FALSE(lt::copy_dir_all(tmp / "missing", tmp / "dst").ok());
  // A file where a folder of the copy must go.
  make_plugin(tmp / "src", "1.0.0");
  write_file(tmp / "dst/bin", "a file, not a folder");
  const lt::Status copied = lt::copy_dir_all(tmp / "src", tmp / "dst");
  ASSERT_FALSE(copied.ok());
  EXPECT_FALSE(copied.error().empty());
  // A pipe among the files is refused rather than read, which would wait for a writer for ever.
  fs::remove(tmp / "dst/bin");
  ASSERT_EQ(::mkfifo((tmp / "src/bin/pipe").c_str(), 0600), 0);
  const lt::Status piped = lt::copy_dir_all(tmp / "src", tmp / "dst");
  EXPECT_FALSE(piped.ok());
  EXPECT_FALSE(fs::exists(tmp / "dst/bin/pipe"));
}

TEST(RefreshPluginCopy, StatusLineFollowsTheVersions) {
  struct Case {
    const char* name;
    std::optional<std::string> shipped; // none: shipped folder without a version file
    std::optional<std::string> copy;    // none: no copy yet
    std::optional<std::string> line;
    bool copied;
  };
  const Case cases[] = {
      {"first start", "1.2.0", std::nullopt, "Plugin 1.2.0 abgelegt", true},
      {"upgrade", "1.2.0", "1.1.0", "Plugin von 1.1.0 auf 1.2.0 gebracht", true},
      {"downgrade", "1.1.0", "1.2.0", "Plugin von 1.2.0 auf 1.1.0 gebracht", true},
      {"same version", "1.2.0", "1.2.0", std::nullopt, false},
      {"versions differ only in case", "1.2.0-RC", "1.2.0-rc",
       "Plugin von 1.2.0-rc auf 1.2.0-RC gebracht", true},
      {"shipped without version", std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path shipped = tmp / "shipped", copy = tmp / "data/plugin";
    if (c.shipped)
      make_plugin(shipped, *c.shipped, "shipped tool");
    else
      write_file(shipped / "bin/trell", "shipped tool");
    if (c.copy)
      make_plugin(copy, *c.copy, "old tool");
    EXPECT_EQ(lt::refresh_plugin_copy(shipped, copy), c.line) << c.name;
    const bool has_shipped_tool =
        fs::exists(copy / "bin/trell") && read_file(copy / "bin/trell") == "shipped tool";
    EXPECT_EQ(has_shipped_tool, c.copied) << c.name;
  }
}

TEST(RefreshPluginCopy, NoShippedFolderOrCopyFailure) {
  TempDir tmp;
  EXPECT_EQ(lt::refresh_plugin_copy(tmp / "nothing", tmp / "copy"), std::nullopt);
  EXPECT_FALSE(fs::exists(tmp / "copy"));

  make_plugin(tmp / "shipped", "1.0.0");
  write_file(tmp / "copy", "a file where the copy's folder belongs");
  const auto line = lt::refresh_plugin_copy(tmp / "shipped", tmp / "copy");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->rfind("Plugin ließ sich nicht ablegen: ", 0), 0u) << *line;
  EXPECT_GT(line->size(), std::string("Plugin ließ sich nicht ablegen: ").size());
}

// A copy that fails part-way never carries the shipped version, whatever order the folder lists
// its files in: the next start sees it as not current and copies again.
TEST(RefreshPluginCopy, ACopyCutShortKeepsTheOldVersionAndIsRepairedNextTime) {
  for (const std::optional<std::string>& old : {std::optional<std::string>(), {"1.1.0"}}) {
    TempDir tmp;
    const fs::path shipped = tmp / "shipped", copy = tmp / "data/plugin";
    make_plugin(shipped, "1.2.0", "shipped tool");
    write_file(shipped / "hooks/hooks.json", "{}");
    write_file(shipped / "zzz/last", "x");
    if (old)
      make_plugin(copy, *old, "old tool");
    // A folder where a file of the copy must go: that file cannot be put in place.
    write_file(copy / "hooks/hooks.json/in-the-way", "x");

    const auto failed = lt::refresh_plugin_copy(shipped, copy);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->rfind("Plugin ließ sich nicht ablegen: ", 0), 0u) << *failed;
    EXPECT_EQ(lt::read_plugin_version(copy), old);

    fs::remove_all(copy / "hooks/hooks.json");
    EXPECT_EQ(lt::refresh_plugin_copy(shipped, copy),
              old ? "Plugin von 1.1.0 auf 1.2.0 gebracht" : "Plugin 1.2.0 abgelegt");
    EXPECT_EQ(lt::read_plugin_version(copy), "1.2.0");
    EXPECT_EQ(read_file(copy / "hooks/hooks.json"), "{}");
    EXPECT_EQ(read_file(copy / "zzz/last"), "x");
  }
}
