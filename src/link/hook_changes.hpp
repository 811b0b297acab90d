#pragma once
// The change thread of the hook server: requests that may change the host run here, one at a
// time in the order they were handed over, beside the loop's thread, which answers the requests
// that only read. A request's answer is handed back once the store's save that holds its change
// is done (or at once when it changed nothing).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "link/hook_server.hpp"

namespace lt {

class HookChanges {
public:
  // Called with the answer on the change thread or on the saver's thread; must be quick.
  using Done = std::function<void(HookAnswer)>;

  // Starts the thread. Without `wait_for_save` an answer is handed back as soon as the handler
  // returns.
  HookChanges(HookHandler handler, SaveWaiter wait_for_save);
  // Runs what was handed over and not yet run, then ends the thread.
  ~HookChanges();
  HookChanges(const HookChanges&) = delete;
  HookChanges& operator=(const HookChanges&) = delete;

  // Hands a request over. Any thread.
  void run(HookRequest request, Done done);

private:
  struct Job {
    HookRequest request;
    Done done;
  };
  void loop();
  void change(Job job);

  const HookHandler handler_;
  const SaveWaiter wait_for_save_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool ending_ = false;
  std::thread thread_; // last: starts once everything above is built
};

// serve_one, with a handler that throws answered 500.
HookAnswer serve_safely(const HookRequest& request, const HookHandler& handler);

} // namespace lt
