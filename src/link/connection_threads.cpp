/*
 * A task queue that the HTTP server hands each connection to. enqueue stores the job and starts
 * another worker thread when queued jobs outnumber idle workers and the cap allows; each worker
 * takes jobs in arrival order under one mutex. shutdown sets the stop flag once, runs before_join,
 * wakes every worker and joins them. Workers exit only once the queue is empty, so jobs accepted
 * before shutdown are still served.
 */
#include "link/connection_threads.hpp"

#include "base/diag.hpp"

namespace lt {

ConnectionThreads::ConnectionThreads(std::size_t max_threads, std::function<void()> before_join,
                                     std::function<void()> after_each)
    : max_threads_(max_threads), before_join_(std::move(before_join)),
      after_each_(std::move(after_each)) {}

ConnectionThreads::~ConnectionThreads() {
  shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(fn));
  // Example: with two idle workers, a third queued job gives 3 > 2 and starts a thread, unless
  // max_threads_ already run.
  if (jobs_.size() > idle_ && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      fatal_check("lumatrellis: Verbindungsfaden ließ sich nicht starten");
    }
  }
  wake_.notify_one();
}

void ConnectionThreads::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return;
    stopping_ = true;
    threads.swap(threads_);
  }
  if (before_join_)
    before_join_();
  wake_.notify_all();
  for (auto& t : threads)
    t.join();
}

std::size_t ConnectionThreads::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ConnectionThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty())
      return; // stopping, and every accepted connection has been served
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    if (after_each_)
      after_each_();
    lock.lock();
  }
}

} // namespace lt
