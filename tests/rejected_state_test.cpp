// A refused "state.json" is kept beside it: the newest few, never the same file twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "domain/rejected_state.hpp"
#include "domain/store.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// 2026-12-16 16:45:03 in the local time zone of the test.
std::time_t at(int second) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 16;
  t.tm_min = 45;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::vector<std::string> kept_names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename() != "state.json")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KeepRejectedState, KeepsTheBytesUnderADatedNameBesideTheFile) {
  TempDir dir;
  write_file(dir / "state.json", "{\"width\": 384.0,");
  Result<fs::path> kept = keep_rejected_state(dir / "state.json", at(3));
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, dir / "state.json.rejected-20261216-164503");
  EXPECT_EQ(read_file(*kept), "{\"width\": 384.0,");
  // The save replaces state.json by a rename: the kept file does not follow it.
  write_file(dir / "state.json.tmp", "{}");
  fs::rename(dir / "state.json.tmp", dir / "state.json");
  EXPECT_EQ(read_file(*kept), "{\"width\": 384.0,");
}

TEST(KeepRejectedState, TheSameRefusedFileIsKeptOnce) {
  TempDir dir;
  write_file(dir / "state.json", "[1,2]");
  ASSERT_TRUE(keep_rejected_state(dir / "state.json", at(3)));
  // A start that changed nothing meets the same file again, linked or copied.
  Result<fs::path> again = keep_rejected_state(dir / "state.json", at(9));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, dir / "state.json.rejected-20261216-164503");
  fs::remove(dir / "state.json");
  write_file(dir / "state.json", "[1,2]");
  EXPECT_EQ(*keep_rejected_state(dir / "state.json", at(9)), *again);
  EXPECT_EQ(kept_names(dir), std::vector<std::string>{"state.json.rejected-20261216-164503"});
}

TEST(KeepRejectedState, KeepsOnlyTheNewestFewInTheOrderTheyCame) {
  TempDir dir;
  // Twelve different files within one second, then one a second later: the names of one second
  // are numbered, and "-10" is newer than "-9".
  for (int n = 1; n <= 12; ++n) {
    fs::remove(dir / "state.json");
    write_file(dir / "state.json", "refused " + std::to_string(n));
    ASSERT_TRUE(keep_rejected_state(dir / "state.json", at(3)));
  }
  fs::remove(dir / "state.json");
  write_file(dir / "state.json", "refused 13");
  ASSERT_TRUE(keep_rejected_state(dir / "state.json", at(4)));

  ASSERT_EQ(KEPT_REJECTED_STATES, 5u);
  EXPECT_EQ(kept_names(dir), (std::vector<std::string>{"state.json.rejected-20261216-164503-10",
                                                       "state.json.rejected-20261216-164503-11",
                                                       "state.json.rejected-20261216-164503-12",
                                                       "state.json.rejected-20261216-164503-9",
                                                       "state.json.rejected-20261216-164504"}));
  EXPECT_EQ(read_file(dir / "state.json.rejected-20261216-164503-9"), "refused 9");
  EXPECT_EQ(read_file(dir / "state.json.rejected-20261216-164504"), "refused 13");
}

TEST(KeepRejectedState, AFileThatCannotBeKeptIsAnErrorAndLeavesNoName) {
  TempDir dir;
  Result<fs::path> kept = keep_rejected_state(dir / "state.json", at(3)); // gone meanwhile
  ASSERT_FALSE(kept);
  EXPECT_FALSE(kept.error().empty());
  EXPECT_TRUE(kept_names(dir).empty());
}

// A unix socket bound at `path` (closed again: the name stays).
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// Anything but a regular file at "state.json" (container tools make a missing bind-mount target
// as a folder) is moved aside whole under the kept name, so that the saves can put the record
// there; a regular file stays in place until the first save replaces it.
TEST(KeepRejectedState, WhatIsNoRegularFileIsMovedAsideWhole) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& state, const fs::path& elsewhere)> make;
    // What the kept entry is afterwards.
    std::function<void(const fs::path& kept, const fs::path& elsewhere)> check;
  };
  const Case cases[] = {
      {"an empty folder", [](auto& state, auto&) { fs::create_directory(state); },
       [](auto& kept, auto&) { EXPECT_TRUE(fs::is_directory(kept) && fs::is_empty(kept)); }},
      {"a folder with files",
       [](auto& state, auto&) {
         fs::create_directories(state / "inner");
         write_file(state / "inner/note", "mine");
       },
       [](auto& kept, auto&) { EXPECT_EQ(read_file(kept / "inner/note"), "mine"); }},
      {"a FIFO", [](auto& state, auto&) { ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0); },
       [](auto& kept, auto&) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kept))); }},
      {"a socket", [](auto& state, auto&) { make_socket(state); },
       [](auto& kept, auto&) { EXPECT_TRUE(fs::is_socket(fs::symlink_status(kept))); }},
      {"a link to a file",
       [](auto& state, auto& elsewhere) {
         write_file(elsewhere / "record", "[1]");
         fs::create_symlink(elsewhere / "record", state);
       },
       [](auto& kept, auto& elsewhere) {
         EXPECT_EQ(fs::read_symlink(kept), elsewhere / "record");
         EXPECT_EQ(read_file(elsewhere / "record"), "[1]");
       }},
      {"a link to a folder",
       [](auto& state, auto& elsewhere) { fs::create_directory_symlink(elsewhere, state); },
       [](auto& kept, auto& elsewhere) { EXPECT_EQ(fs::read_symlink(kept), elsewhere); }},
      {"a link leading nowhere",
       [](auto& state, auto& elsewhere) { fs::create_symlink(elsewhere / "gone", state); },
       [](auto& kept, auto& elsewhere) { EXPECT_EQ(fs::read_symlink(kept), elsewhere / "gone"); }},
  };
  for (const Case& c : cases) {
    TempDir dir, elsewhere;
    const fs::path state = dir / "state.json";
    c.make(state, elsewhere.path());
    Result<fs::path> kept = keep_rejected_state(state, at(3));
    ASSERT_TRUE(kept) << c.name << ": " << kept.error();
    EXPECT_EQ(*kept, dir / "state.json.rejected-20261216-164503") << c.name;
    c.check(*kept, elsewhere.path());
    EXPECT_FALSE(fs::exists(fs::symlink_status(state))) << c.name;
    // The name is free for the saves.
    Persisted p;
    p.day = "2026-12-16";
    p.turns_today = 3;
    ASSERT_TRUE(write_state_file(state, p).ok()) << c.name;
    EXPECT_EQ(load_persisted(state), p) << c.name;
    EXPECT_EQ(kept_names(dir), std::vector<std::string>{kept->filename().string()}) << c.name;
  }
}

// The newest few are kept, folders too; a folder that holds something is never removed.
TEST(KeepRejectedState, AKeptFolderGoesOnlyWhenEmpty) {
  TempDir dir;
  const fs::path state = dir / "state.json";
  fs::create_directories(state / "inner");
  write_file(state / "inner/note", "mine");
  ASSERT_TRUE(keep_rejected_state(state, at(1)));
  for (int second = 2; second <= 8; ++second) {
    fs::create_directory(state);
    ASSERT_TRUE(keep_rejected_state(state, at(second)));
  }
  EXPECT_EQ(kept_names(dir),
            (std::vector<std::string>{
                "state.json.rejected-20261216-164501", "state.json.rejected-20261216-164504",
                "state.json.rejected-20261216-164505", "state.json.rejected-20261216-164506",
                "state.json.rejected-20261216-164507", "state.json.rejected-20261216-164508"}));
  EXPECT_EQ(read_file(dir / "state.json.rejected-20261216-164501/inner/note"), "mine");
}

// At start: a folder at "state.json" gives the defaults, is moved aside and named, and the saves
// work from then on.
TEST(LoadPersisted, AFolderAtTheStateFileIsMovedAsideAndTheSavesWork) {
  TempDir dir;
  const fs::path state = dir / "state.json";
  fs::create_directory(state);
  const Persisted loaded = load_persisted(state);
  EXPECT_EQ(loaded.turns_today, 0u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(state)));
  const std::vector<std::string> kept = kept_names(dir);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with("state.json.rejected-")) << kept[0];
  EXPECT_TRUE(fs::is_directory(dir / kept[0]));
  Persisted p = loaded;
  p.turns_today = 5;
  ASSERT_TRUE(write_state_file(state, p).ok());
  EXPECT_EQ(load_persisted(state), p);
}

} // namespace
} // namespace lt
