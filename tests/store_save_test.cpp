// The store on disk: atomic saves, the day roll-over, the pending size and the marker file.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "domain/core.hpp"
#include "domain/always_marker.hpp"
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

// Nothing but "state.json" (and what was there before) is left in the folder.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StoreSave, AFailedRenameReportsAndLeavesNoTemporaryFile) {
  TempDir dir;
  auto path = dir / "state.json";
  std::filesystem::create_directories(path / "occupied"); // a non-empty directory is in the way
  Status s = write_state_file(path, record(1));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("rename: ", 0), 0u) << s.error();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

// Links planted in the folder under the names the store writes are replaced, never written
// through: their targets keep their content.
TEST(StoreSave, PlantedLinksAreNotWrittenThrough) {
  TempDir dir, elsewhere;
  const auto target = elsewhere / "precious";
  write_file(target, "precious");
  for (const char* name : {"state.json", "state.json.tmp", "always"})
    std::filesystem::create_symlink(target, dir / name);
  ASSERT_TRUE(write_state_file(dir / "state.json", record(1)).ok());
  Persisted on = record(1);
  on.always = true;
  Core core(dir / "state.json", on, dir.path());
  write_always_marker(core);
  EXPECT_EQ(read_file(target), "precious");
  EXPECT_EQ(load_persisted(dir / "state.json"), record(1));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "state.json"));
  EXPECT_EQ(read_file(dir / "always"), "1");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "always"));
  // Off removes the link itself, not its target.
  std::filesystem::remove(dir / "always");
  std::filesystem::create_symlink(target, dir / "always");
  change_store(core, [](Persisted& p) { p.always = false; });
  write_always_marker(core);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "always")));
  EXPECT_EQ(read_file(target), "precious");
}

// The store's files are the account's alone, whatever the umask lets through; a missing folder
// is made 0700.
TEST(StoreSave, FilesAre0600AndANewFolder0700) {
  TempDir dir;
  const mode_t old_mask = ::umask(0);
  const auto data = dir / "made" / "data";
  const bool saved = write_state_file(data / "state.json", record(1)).ok();
  Persisted on = record(1);
  on.always = true;
  Core core(data / "state.json", on, data);
  write_always_marker(core);
  ::umask(old_mask);
  ASSERT_TRUE(saved);
  const auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(data / "state.json"), 0600u);
  EXPECT_EQ(mode(data / "always"), 0600u);
  EXPECT_EQ(mode(data), 0700u);
  EXPECT_EQ(mode(dir / "made"), 0700u);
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
  core.saver.flush();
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

// `date` run with the same zone, for each of the moments (one line each).
std::vector<std::string> dates_by_date_program(const std::string& zone,
                                               const std::vector<std::time_t>& moments) {
  TempDir dir;
  std::string input;
  for (const std::time_t t : moments)
    input += "@" + std::to_string(t) + "\n";
  write_file(dir / "moments", input);
  const std::string command = "TZ='" + zone + "' date -f '" + (dir / "moments").string() +
                              "' +%F > '" + (dir / "dates").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> dates;
  std::istringstream lines(read_file(dir / "dates"));
  for (std::string line; std::getline(lines, line);)
    dates.push_back(line);
  return dates;
}

// The date comes from the C library, and it is the date `date +%F` prints in the same zone: on
// both sides of the local midnight, in zones east and west of UTC, with half and quarter hours,
// across a change to summer time and a year's end.
TEST(TodayString, IsTheDateDatePrintsInTheSameZone) {
  const char* zones[] = {"UTC",
                         "Europe/Berlin",
                         "America/Los_Angeles",
                         "Asia/Kolkata",
                         "Asia/Kathmandu",
                         "Pacific/Kiritimati",
                         "Pacific/Pago_Pago",
                         "XYZ-5:45",
                         "ABC+11"};
  // 2026-12-31 12:00 UTC and 2026-03-29 00:00 UTC (summer time starts in Europe that night).
  std::vector<std::time_t> moments;
  for (const std::time_t base : {std::time_t{1798718400}, std::time_t{1774742400}}) {
    for (int half_hours = -60; half_hours <= 60; ++half_hours) {
      const std::time_t t = base + half_hours * 1800;
      for (const int off : {-1, 0, 1})
        moments.push_back(t + off);
    }
  }
  const char* saved = std::getenv("TZ");
  const std::optional<std::string> old_zone = saved ? std::optional<std::string>(saved)
                                                    : std::nullopt;
  for (const char* zone : zones) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    const std::vector<std::string> expected = dates_by_date_program(zone, moments);
    ASSERT_EQ(expected.size(), moments.size()) << zone;
    for (std::size_t i = 0; i < moments.size(); ++i)
      ASSERT_EQ(local_date(moments[i]), expected[i]) << zone << " at " << moments[i];
    // Now: the date before or after the call (the test may run across a midnight).
    const std::string before = dates_by_date_program(zone, {std::time(nullptr)}).at(0);
    const std::string today = today_string();
    const std::string after = dates_by_date_program(zone, {std::time(nullptr)}).at(0);
    EXPECT_TRUE(today == before || today == after) << zone << ": " << today;
  }
  if (old_zone)
    ::setenv("TZ", old_zone->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(RollOverDay, ANewDateResetsTheFourCounters) {
  Persisted p = record(5);
  p.opened_today = 4, p.longest_turn_sec = 90, p.shortest_turn_sec = 3, p.always = true;
  Persisted same = p;
  roll_over_day(same, "2026-01-02");
  EXPECT_EQ(same, p);

  // No date to be had: the counters stay with their day.
  Persisted kept = p;
  roll_over_day(kept, "");
  EXPECT_EQ(kept, p);

  roll_over_day(p, "2026-01-03");
  EXPECT_EQ(p.day, "2026-01-03");
  EXPECT_EQ(p.turns_today + p.opened_today + p.longest_turn_sec + p.shortest_turn_sec, 0u);
  EXPECT_TRUE(p.always);
  EXPECT_EQ(p.games, record(5).games);
}

// Two changes whose dates are read on either side of midnight, the one that read the earlier date
// held up while it reads: the later change must not be undone by it. With the date read before the
// store's lock the held-up change rolled the record back to the 16th, and the next change zeroed
// the counters again, losing the turn counted on the 17th.
TEST(ChangeStore, ChangesWhoseDatesCrossMidnightNeverRollTheDayBack) {
  TempDir dir;
  Persisted start = record(7);
  start.day = "2026-12-16";
  Core core(dir / "state.json", start, dir.path());
  std::mutex m;
  std::condition_variable cv;
  int readings = 0;
  bool first_reading = false, second_done = false;
  core.today = [&]() -> std::string {
    std::unique_lock lock(m);
    if (readings++ > 0)
      return "2026-12-17";
    first_reading = true;
    cv.notify_all();
    // Long enough for the other change to run, unless it has to wait for this one.
    cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return second_done; });
    return "2026-12-16";
  };
  const auto count_turn = [](Persisted& p) { ++p.turns_today; };

  std::thread before_midnight([&] { change_store(core, count_turn); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return first_reading; });
  }
  std::thread after_midnight([&] {
    change_store(core, count_turn);
    std::lock_guard lock(m);
    second_done = true;
    cv.notify_all();
  });
  before_midnight.join();
  after_midnight.join();
  EXPECT_EQ(store_snapshot(core).day, "2026-12-17");
  EXPECT_EQ(store_snapshot(core).turns_today, 1u); // the 16th's 8 turns went with the 16th

  change_store(core, count_turn);
  core.saver.flush();
  const Persisted saved = load_persisted(dir / "state.json");
  EXPECT_EQ(saved.day, "2026-12-17");
  EXPECT_EQ(saved.turns_today, 2u);
  EXPECT_EQ(saved, store_snapshot(core));
}

TEST(CommitPendingSize, SavesOnlyWhenASizeIsPending) {
  TempDir dir;
  Core core(dir / "state.json", record(1), dir.path());
  commit_pending_size(core);
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));

  *core.pending_size.lock() = PendingSize{500.5, 600, std::chrono::steady_clock::now()};
  commit_pending_size(core);
  EXPECT_FALSE(core.pending_size.lock()->has_value());
  core.saver.flush();
  Persisted saved = load_persisted(dir / "state.json");
  EXPECT_EQ(saved.width, 500.5);
  EXPECT_EQ(saved.height, 600.0);
  EXPECT_EQ(saved.day, today_string()); // the change rolled the day over
  EXPECT_EQ(saved.turns_today, 0u);
}

// The marker follows the record as it stands when it is written.
TEST(AlwaysMarker, ExistsHoldingOneExactlyWhileOn) {
  TempDir dir;
  Core core(dir / "state.json", record(1), dir.path());
  const auto always = [&](bool on) {
    change_store(core, [on](Persisted& p) { p.always = on; });
    write_always_marker(core);
  };
  always(false); // nothing to remove: silent
  EXPECT_FALSE(std::filesystem::exists(dir / "always"));
  always(true);
  EXPECT_EQ(read_file(dir / "always"), "1");
  write_file(dir / "always", "stale content");
  always(true);
  EXPECT_EQ(read_file(dir / "always"), "1");
  always(false);
  EXPECT_FALSE(std::filesystem::exists(dir / "always"));
}

} // namespace
} // namespace lt
