/*
 * Keeps one mutex-guarded deque of jobs for a single runner thread. push appends a job and wakes
 * the runner; run_until_stopped and run_pending each pop one job at a time and run it outside the
 * lock, so a job can push more. stop ends the waiting loop, and close refuses later pushes.
 */
#include "base/job_queue.hpp"

#include <utility>

namespace lt {

bool JobQueue::push(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (closed_)
      return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void JobQueue::run_until_stopped() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !jobs_.empty() || stopped_; });
      // Stop takes precedence over queued jobs, so any that remain are left unrun.
      if (stopped_)
        return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void JobQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

std::size_t JobQueue::run_pending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty() || closed_)
        return ran;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    ++ran;
  }
}

void JobQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The swapped-out jobs are destroyed when dropped goes out of scope, after the lock is
    // released.
    dropped.swap(jobs_);
  }
}

bool JobQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

} // namespace lt
