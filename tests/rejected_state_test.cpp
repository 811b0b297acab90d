// A refused "state.json" is kept beside it: the newest few, never the same file twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "domain/rejected_state.hpp"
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

} // namespace
} // namespace lt
