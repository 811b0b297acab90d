#pragma once
// A main thread's queue of jobs: any thread adds, one thread runs them in order.
//
//   JobQueue jobs;
//   jobs.push([] { ... });      // any thread; false once the queue is closed
//   jobs.run_until_stopped();   // on the main thread, until some job or thread calls stop()
//   jobs.close();               // drops what is left; later pushes are refused
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace lt {

class JobQueue {
public:
  // Queues a job. False (and the job is dropped unrun) once the queue is closed.
  bool push(std::function<void()> job);
  // Runs queued jobs on the calling thread, waiting for more, until stop() is called; a job queued
  // before the stop may be left unrun.
  void run_until_stopped();
  // Makes run_until_stopped return. Any thread.
  void stop();
  // Runs queued jobs (also those they queue) until none is left; none once the queue is closed.
  // Returns how many ran.
  std::size_t run_pending();
  // Drops the jobs still queued, outside the lock, and refuses every later one.
  void close();
  bool closed() const;

private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopped_ = false;
  bool closed_ = false;
};

} // namespace lt
