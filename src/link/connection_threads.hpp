#pragma once
// The HTTP server's connection threads.
//
// The library's own pool has a fixed number of threads and each open connection keeps one for as
// long as it lives, so a handful of idle keep-alive connections (or one client that trickles its
// request in) would leave every later client waiting in the queue. This pool starts another thread
// whenever a connection arrives and none is free, up to a generous cap; together with the short
// read and keep-alive time-outs of the hook server, a slow connection costs one thread for a few
// seconds and nothing else.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace lt {

class ConnectionThreads : public httplib::TaskQueue {
public:
  // `before_join` runs at the start of shutdown(), before the threads are joined: the hook server
  // uses it to release connection threads that wait for the hook loop. `after_each` runs on the
  // connection's thread once a connection has been served and closed.
  ConnectionThreads(std::size_t max_threads, std::function<void()> before_join,
                    std::function<void()> after_each = {});
  ~ConnectionThreads() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  std::size_t thread_count() const;

private:
  void work();

  const std::size_t max_threads_;
  std::function<void()> before_join_;
  std::function<void()> after_each_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

} // namespace lt
