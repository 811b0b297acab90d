// The hook server's change thread: order, ending, failures, and answers held until their save.
#include "link/hook_changes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "domain/core.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

HookRequest turn_start(const std::string& session) {
  return HookRequest{"/turn/start", "{\"session\":\"" + session + "\"}"};
}

TEST(HookChanges, EndingRunsEverythingHandedOverInOrderAndAThrowingHandlerIsAnswered500) {
  std::mutex mutex;
  std::vector<std::string> made, answered;
  std::vector<int> statuses;
  {
    HookChanges changes(
        [&](HookRoute, const Report& r) -> std::optional<std::string> {
          std::this_thread::sleep_for(std::chrono::milliseconds(r.session == "0" ? 50 : 0));
          if (r.session == "2")
            throw std::runtime_error("broken");
          std::lock_guard lock(mutex);
          made.push_back(r.session);
          return std::nullopt;
        },
        {});
    for (int i = 0; i < 5; ++i) {
      const std::string id = std::to_string(i);
      changes.run(turn_start(id), [&, id](HookAnswer a) {
        std::lock_guard lock(mutex);
        answered.push_back(id);
        statuses.push_back(a.status);
      });
    }
  } // ends while the first still runs
  EXPECT_EQ(made, (std::vector<std::string>{"0", "1", "3", "4"}));
  EXPECT_EQ(answered, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(statuses, (std::vector<int>{204, 204, 500, 204, 204}));
}

TEST(HookChanges, AnAnswerWaitsForTheSaveOfTheNewestChangeItsHandlerMade) {
  test::TempDir dir;
  Core core(dir / "state.json", Persisted{}, dir.path());
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> saves;
  std::uint64_t first = 0, newest = 0; // the numbers of the handler's two changes
  HookChanges changes(
      [&](HookRoute route, const Report&) -> std::optional<std::string> {
        if (route == HookRoute::TurnStart) { // two changes of the store
          change_store(core, [](Persisted& p) { ++p.turns_today; });
          first = newest_change_on_this_thread();
          change_store(core, [](Persisted& p) { ++p.opened_today; });
          newest = newest_change_on_this_thread();
        }
        return std::nullopt;
      },
      [&](std::uint64_t number, std::function<void()> release) {
        std::lock_guard lock(mutex);
        saves.emplace_back(number, std::move(release));
      });

  std::promise<int> changed, unchanged;
  changes.run(turn_start("a"), [&](HookAnswer a) { changed.set_value(a.status); });
  changes.run(HookRequest{"/turn/resume", "{}"},
              [&](HookAnswer a) { unchanged.set_value(a.status); });
  // A request that changed nothing is answered without a save, and the one before it is still
  // held by its save.
  auto unchanged_answer = unchanged.get_future();
  ASSERT_EQ(unchanged_answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(unchanged_answer.get(), 204);
  auto changed_answer = changed.get_future();
  EXPECT_EQ(changed_answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  std::function<void()> release;
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(saves.size(), 1u);
    // The second of the handler's two changes: its save holds the first one too.
    EXPECT_GT(newest, first);
    EXPECT_EQ(saves[0].first, newest);
    release = std::move(saves[0].second);
  }
  release();
  ASSERT_EQ(changed_answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(changed_answer.get(), 204);
}

} // namespace
} // namespace lt
