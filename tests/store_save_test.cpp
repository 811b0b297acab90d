// The store on disk: atomic saves, the day roll-over, the pending size and the marker file.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "domain/core.hpp"
#include "domain/store.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

Persisted record(std::uint32_t turns, std::size_t padding = 0) {
  Persisted p;
  p.day = "2026-01-02";
  p.turns_today = turns;
  p.games["2048"] = nlohmann::json{{"summary", std::string(padding, 'x')}};
  return p;
}

TEST(StoreSave, ReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  auto path = dir / "sub" / "state.json"; // missing directories are created
  ASSERT_TRUE(write_state_file(path, record(1)).ok());
  ASSERT_TRUE(write_state_file(path, record(2)).ok());
  EXPECT_EQ(read_file(path), *serialize_persisted(record(2)));
  EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "state.json.tmp"));
  EXPECT_EQ(load_persisted(path), record(2));
}

// A write that runs out of room half-way (file size limit) must not touch "state.json".
TEST(StoreSave, AWriteThatFailsHalfWayKeepsTheOldFile) {
  TempDir dir;
  auto path = dir / "state.json";
  ASSERT_TRUE(write_state_file(path, record(1)).ok());
  const std::string old = read_file(path);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    Status s = write_state_file(path, record(2, 100000));
    _exit(s.ok() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(read_file(path), old);
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

TEST(StoreSave, AFailedRenameReportsAndKeepsTheTemporaryFile) {
  TempDir dir;
  auto path = dir / "state.json";
  std::filesystem::create_directories(path / "occupied"); // a non-empty directory is in the way
  EXPECT_FALSE(write_state_file(path, record(1)).ok());
  EXPECT_EQ(read_file(dir / "state.json.tmp"), *serialize_persisted(record(1)));
}

TEST(StoreSave, ConcurrentSavesNeverInterleave) {
  TempDir dir;
  auto path = dir / "state.json";
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < 25; ++i)
        (void)write_state_file(path, record(t * 100 + i, 2000 + t * 1000));
    });
  for (auto& t : threads)
    t.join();
  std::optional<Persisted> last = parse_persisted(read_file(path));
  ASSERT_TRUE(last) << "the file is not a whole record";
  EXPECT_EQ(last->turns_today % 100, 24u);
  EXPECT_EQ(*last, record(last->turns_today, 2000 + last->turns_today / 100 * 1000));
}

// A change copies the record under the store lock and saves the copy after releasing it, so a
// later change can reach the disk first: here a large game state takes long to write out while a
// smaller one replaces it. The file must end with what memory holds, not with the slower save.
TEST(StoreSave, ASlowSaveOfAnOlderRecordDoesNotOverwriteANewerOne) {
  TempDir dir;
  Core core(dir / "state.json", record(0), dir.path());
  const nlohmann::json big = {{"summary", std::string(16 << 20, 'x')}};
  std::thread slow([&] { change_store(core, [&](Persisted& p) { p.games["chess"] = big; }); });
  while (core.store.lock()->games.count("chess") == 0)
    std::this_thread::yield();
  change_store(core, [](Persisted& p) { p.games["chess"] = {{"summary", "klein"}}; });
  slow.join();
  const bool newest = load_persisted(dir / "state.json") == store_snapshot(core);
  EXPECT_TRUE(newest) << "the file holds the older record";
}

// A save that lost the race to a later change leaves the later record in place.
TEST(StoreSave, AnOlderRecordNeverReplacesANewerOne) {
  TempDir dir;
  auto path = dir / "state.json";
  ASSERT_TRUE(write_state_file(path, record(2), 2).ok());
  ASSERT_TRUE(write_state_file(path, record(1), 1).ok());
  EXPECT_EQ(load_persisted(path), record(2));
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
  ASSERT_TRUE(write_state_file(path, record(3), 3).ok());
  EXPECT_EQ(load_persisted(path), record(3));
}

TEST(StoreLoad, MissingOrRejectedFileGivesDefaultsAndStaysUntouched) {
  TempDir dir;
  Persisted fresh = load_persisted(dir / "state.json");
  EXPECT_EQ(fresh.width, 384.0);
  EXPECT_EQ(fresh.height, 480.0);
  EXPECT_EQ(fresh.day, today_string());
  EXPECT_EQ(fresh.turns_today + fresh.opened_today + fresh.longest_turn_sec +
                fresh.shortest_turn_sec,
            0u);
  EXPECT_TRUE(fresh.games.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));

  const std::string bad = *serialize_persisted(record(3)) + "\n}";
  write_file(dir / "state.json", bad);
  EXPECT_EQ(load_persisted(dir / "state.json").turns_today, 0u);
  EXPECT_EQ(read_file(dir / "state.json"), bad);
}

TEST(TodayString, IsTheLocalDateOrAFallback) {
  EXPECT_TRUE(std::regex_match(today_string(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
  EXPECT_EQ(today_string_from("/nonexistent/date"), "0000-00-00");
  EXPECT_EQ(today_string_from("/bin/true"), "0000-00-00"); // prints nothing
  EXPECT_EQ(today_string_from("/bin/echo"), "+%F");        // output trimmed
}

TEST(RollOverDay, ANewDateResetsTheFourCounters) {
  Persisted p = record(5);
  p.opened_today = 4, p.longest_turn_sec = 90, p.shortest_turn_sec = 3, p.always = true;
  Persisted same = p;
  roll_over_day(same, "2026-01-02");
  EXPECT_EQ(same, p);

  roll_over_day(p, "2026-01-03");
  EXPECT_EQ(p.day, "2026-01-03");
  EXPECT_EQ(p.turns_today + p.opened_today + p.longest_turn_sec + p.shortest_turn_sec, 0u);
  EXPECT_TRUE(p.always);
  EXPECT_EQ(p.games, record(5).games);
}

TEST(CommitPendingSize, SavesOnlyWhenASizeIsPending) {
  TempDir dir;
  Core core(dir / "state.json", record(1), dir.path());
  commit_pending_size(core);
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));

  *core.pending_size.lock() = PendingSize{500.5, 600, std::chrono::steady_clock::now()};
  commit_pending_size(core);
  EXPECT_FALSE(core.pending_size.lock()->has_value());
  Persisted saved = load_persisted(dir / "state.json");
  EXPECT_EQ(saved.width, 500.5);
  EXPECT_EQ(saved.height, 600.0);
  EXPECT_EQ(saved.day, today_string()); // the change rolled the day over
  EXPECT_EQ(saved.turns_today, 0u);
}

TEST(AlwaysMarker, ExistsHoldingOneExactlyWhileOn) {
  TempDir dir;
  write_always_marker(dir.path(), false); // nothing to remove: silent
  write_always_marker(dir.path(), true);
  EXPECT_EQ(read_file(dir / "always"), "1");
  write_file(dir / "always", "stale content");
  write_always_marker(dir.path(), true);
  EXPECT_EQ(read_file(dir / "always"), "1");
  write_always_marker(dir.path(), false);
  EXPECT_FALSE(std::filesystem::exists(dir / "always"));
}

} // namespace
} // namespace lt
