#include "link/hook_changes.hpp"

#include <exception>
#include <utility>

#include "domain/store.hpp"

namespace lt {

HookAnswer serve_safely(const HookRequest& request, const HookHandler& handler) {
  try {
    return serve_one(request, handler);
  } catch (const std::exception&) {
    return HookAnswer{500, {}, {}};
  }
}

HookChanges::HookChanges(HookHandler handler, SaveWaiter wait_for_save)
    : handler_(std::move(handler)), wait_for_save_(std::move(wait_for_save)),
      thread_([this] { loop(); }) {}

HookChanges::~HookChanges() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void HookChanges::run(HookRequest request, Done done) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{std::move(request), std::move(done)});
  }
  wake_.notify_one();
}

void HookChanges::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !jobs_.empty() || ending_; });
    if (jobs_.empty())
      return; // ending, and everything handed over has run
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    change(std::move(job));
    lock.lock();
  }
}

// Runs the handler and hands the answer back after the save of the newest change it made.
void HookChanges::change(Job job) {
  const std::uint64_t before = newest_change_on_this_thread();
  HookAnswer answer = serve_safely(job.request, handler_);
  const std::uint64_t after = newest_change_on_this_thread();
  if (after == before || !wait_for_save_) {
    job.done(std::move(answer));
    return;
  }
  wait_for_save_(after, [done = std::move(job.done), answer = std::move(answer)]() mutable {
    done(std::move(answer));
  });
}

} // namespace lt
