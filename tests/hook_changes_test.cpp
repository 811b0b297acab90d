// Answers held until their save: a handler that changed the store is answered once the save of
// its newest change is done, any other answer goes out at once.
#include "link/hook_changes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "domain/core.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

// The request every case sends: route /turn/start with a small session body.
HookRequest turn_start() {
  return HookRequest{"/turn/start", R"({"session":"a"})"};
}

// One call to the save waiter: the change number it waits for, and the callback that sends the
// held answer.
struct Held {
  std::uint64_t number = 0;
  std::function<void()> release;
};

TEST(AnswerAfterSave, AnswersAtOnceWhenThereIsNoSaveToWaitFor) {
  test::TempDir dir;
  Core core(dir / "state.json", Persisted{}, dir.path());
  const HookHandler changes = [&](HookRoute, const Report&) -> std::optional<std::string> {
    change_store(core, [](Persisted& p) { ++p.turns_today; });
    return std::nullopt;
  };
  const HookHandler reads = [](HookRoute, const Report&) -> std::optional<std::string> {
    return std::string("{}");
  };
  const HookHandler throws = [&](HookRoute, const Report&) -> std::optional<std::string> {
    throw std::runtime_error("broken");
  };
  std::vector<Held> held;
  const SaveWaiter waiter = [&](std::uint64_t number, std::function<void()> release) {
    held.push_back(Held{number, std::move(release)});
  };
  struct Case {
    const char* what;
    // Held by reference. The three handler lambdas outlive `cases`, so this is sound.
    const HookHandler& handler;
    SaveWaiter wait_for_save;
    int status;
  };
  // A handler that returns a body answers 200. One that throws answers 500. One that changed the
  // store but has no waiter answers 204 without waiting.
  const Case cases[] = {
      {"a handler that changed nothing", reads, waiter, 200},
      {"a handler that threw", throws, waiter, 500},
      {"no save to wait for", changes, {}, 204},
  };
  for (const Case& c : cases) {
    std::optional<int> status;
    answer_after_save(turn_start(), c.handler, c.wait_for_save,
                      [&](HookAnswer a) { status = a.status; });
    EXPECT_EQ(status, c.status) << c.what;
  }
  // The waiter is never called, because the first two handlers made no change and the third had no
  // waiter.
  EXPECT_TRUE(held.empty());
}

TEST(AnswerAfterSave, AnAnswerWaitsForTheSaveOfTheNewestChangeItsHandlerMade) {
  test::TempDir dir;
  Core core(dir / "state.json", Persisted{}, dir.path());
  // Each handler change gets a number, read back right after it on the same thread.
  std::uint64_t first = 0, newest = 0; // the numbers of the handler's two changes
  const HookHandler handler = [&](HookRoute, const Report&) -> std::optional<std::string> {
    change_store(core, [](Persisted& p) { ++p.turns_today; });
    first = newest_change_on_this_thread();
    change_store(core, [](Persisted& p) { ++p.opened_today; });
    newest = newest_change_on_this_thread();
    return std::nullopt;
  };
  std::vector<Held> held;
  std::optional<int> status;
  answer_after_save(
      turn_start(), handler,
      [&](std::uint64_t number, std::function<void()> release) {
        held.push_back(Held{number, std::move(release)});
      },
      [&](HookAnswer a) { status = a.status; });

  ASSERT_EQ(held.size(), 1u);
  // The answer stays unsent until the save's release is called.
  EXPECT_FALSE(status) << "answered before its save";
  // The second of the handler's two changes: its save holds the first one too.
  EXPECT_GT(newest, first);
  // Only the newest change is waited for. Its save covers the earlier change too.
  EXPECT_EQ(held[0].number, newest);
  held[0].release();
  // Releasing the held save sends the handler's answer, a 204 because it returned no body.
  EXPECT_EQ(status, 204);
}

} // namespace
} // namespace lt
