// The store's saver: changes that wait while a save runs share the next one, a record never
// replaces a newer one, and whoever waits for a change hears of it once the save holding it is
// over, whether it worked or not.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "domain/core.hpp"
#include "domain/store_saver.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

Persisted record(std::uint32_t turns) {
  Persisted p;
  p.day = "2026-01-02";
  p.turns_today = turns;
  return p;
}

// A writer that keeps every record it is given and can be held at the start of a write until the
// test lets it go; it fails while `fail` is set.
class ScriptedWriter {
public:
  StoreSaver::Writer writer() {
    return [this](const std::filesystem::path&, const Persisted& p,
                  std::optional<std::uint64_t> number) -> Status {
      std::unique_lock lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
      written_.push_back({p.turns_today, number.value_or(0)});
      if (fail_)
        return Error{"disk full"};
      return ok_status();
    };
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  void set_failing(bool on) {
    std::lock_guard lock(mutex_);
    fail_ = on;
  }
  // Waits until the saver has begun its `n`th write.
  void wait_entered(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ >= n; });
  }
  // (turns_today, change number) of every record written, in order.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, fail_ = false;
  int entered_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> written_;
};

// Counts callbacks; safe to wait on from the test.
struct Heard {
  std::atomic<int> count{0};
  std::function<void()> one() {
    return [this] { ++count; };
  }
};

TEST(StoreSaver, ChangesWaitingDuringASaveShareTheNextOne) {
  ScriptedWriter disk;
  Heard heard;
  {
    StoreSaver saver("state.json", disk.writer());
    disk.hold();
    saver.save(1, record(1));
    saver.when_saved(1, heard.one());
    disk.wait_entered(1); // the first save runs and is held
    for (std::uint32_t n = 2; n <= 10; ++n) {
      saver.save(n, record(n));
      saver.when_saved(n, heard.one());
    }
    EXPECT_EQ(heard.count.load(), 0) << "answered before the save that holds the change";
    disk.release();
    saver.flush();
    EXPECT_EQ(heard.count.load(), 10);
  }
  using Written = std::vector<std::pair<std::uint32_t, std::uint64_t>>;
  EXPECT_EQ(disk.written(), (Written{{1, 1}, {10, 10}}));
}

TEST(StoreSaver, ARecordOlderThanOneHandedOverIsDropped) {
  ScriptedWriter disk;
  Heard heard;
  {
    StoreSaver saver("state.json", disk.writer());
    disk.hold();
    saver.save(7, record(7));
    saver.save(5, record(5)); // taken before 7 but handed over after it: 7 holds it
    saver.when_saved(5, heard.one());
    disk.release();
    saver.flush();
    EXPECT_EQ(heard.count.load(), 1);
    saver.save(6, record(6)); // after 7 is written
  }
  using Written = std::vector<std::pair<std::uint32_t, std::uint64_t>>;
  EXPECT_EQ(disk.written(), (Written{{7, 7}}));
}

TEST(StoreSaver, ASavedChangeIsHeardAtOnceOnTheCallersThread) {
  ScriptedWriter disk;
  StoreSaver saver("state.json", disk.writer());
  saver.save(3, record(3));
  saver.flush();
  std::thread::id called_on;
  saver.when_saved(2, [&] { called_on = std::this_thread::get_id(); });
  EXPECT_EQ(called_on, std::this_thread::get_id());
}

// A failed save still lets its waiters go (the answer does not depend on the disk); the first
// failure and the first save that works again each give one line.
TEST(StoreSaver, FailuresAreReportedOnceAndStillLetWaitersGo) {
  ScriptedWriter disk;
  Heard heard;
  testing::internal::CaptureStderr();
  {
    StoreSaver saver("/x/state.json", disk.writer());
    disk.set_failing(true);
    for (std::uint64_t n = 1; n <= 3; ++n) {
      saver.save(n, record(static_cast<std::uint32_t>(n)));
      saver.when_saved(n, heard.one());
      saver.flush();
    }
    EXPECT_TRUE(saver.failing());
    disk.set_failing(false);
    saver.save(4, record(4));
    saver.flush();
    EXPECT_FALSE(saver.failing());
  }
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(heard.count.load(), 3);
  EXPECT_EQ(lines, "lumatrellis: /x/state.json ließ sich nicht speichern (disk full); die Daten "
                   "bleiben im Speicher, gespeichert wird wieder bei der nächsten Änderung und "
                   "beim Beenden.\nlumatrellis: /x/state.json wird wieder gespeichert.\n");
}

TEST(StoreSaver, EndingSavesWhatWaitsAndLetsEveryWaiterGo) {
  ScriptedWriter disk;
  Heard heard;
  {
    StoreSaver saver("state.json", disk.writer());
    disk.hold();
    saver.save(1, record(1));
    disk.wait_entered(1);
    saver.save(2, record(2));
    saver.when_saved(2, heard.one());
    saver.when_saved(9, heard.one()); // never handed over
    disk.release();
  }
  EXPECT_EQ(heard.count.load(), 2);
  EXPECT_EQ(disk.written().back().first, 2u);
}

// Many threads changing the store at once: once the saver is flushed, the file holds exactly what
// memory holds, and every change was heard of.
TEST(StoreSaver, TheFileEndsWithTheNewestRecordUnderConcurrentChanges) {
  test::TempDir dir;
  Core core(dir / "state.json", record(0), dir.path());
  std::atomic<int> heard{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        change_store(core, [](Persisted& p) { ++p.turns_today; });
        core.saver.when_saved(newest_change_on_this_thread(), [&] { ++heard; });
      }
    });
  for (auto& t : threads)
    t.join();
  core.saver.flush();
  EXPECT_EQ(heard.load(), 240);
  const Persisted on_disk = load_persisted(dir / "state.json");
  EXPECT_EQ(on_disk.turns_today, 240u);
  EXPECT_EQ(on_disk, store_snapshot(core));
}

} // namespace
} // namespace lt
