/*
 * Runs the saver thread: `save` and `when_saved` only record work under `mutex_`, and `run` takes
 * the newest waiting record, writes it with the lock released, then advances `done_`, calls the
 * callbacks it covers and finally `heard_`, which `flush` waits on.
 */
#include "domain/store_saver.hpp"

#include <algorithm>
#include <utility>

#include "base/diag.hpp"

namespace lt {

StoreSaver::StoreSaver(std::filesystem::path state_path, Writer writer)
    : state_path_(std::move(state_path)), writer_(std::move(writer)),
      thread_([this] { run(); }) {}

StoreSaver::~StoreSaver() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void StoreSaver::save(std::uint64_t number, Persisted record) {
  {
    std::lock_guard lock(mutex_);
    if (number <= handed_)
      return; // a newer record is already on its way (or written), and it holds this change
    handed_ = number;
    waiting_ = std::move(record);
    waiting_number_ = number;
  }
  wake_.notify_one();
}

void StoreSaver::when_saved(std::uint64_t number, std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    // A number at or below `done_` is already settled, so `done` runs at once, outside the lock.
    if (number > done_) {
      callbacks_.emplace(number, std::move(done));
      return;
    }
  }
  done();
}

void StoreSaver::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = handed_;
  // The target is fixed at the call, so records handed over later do not lengthen the wait.
  saved_.wait(lock, [&] { return heard_ >= target; });
}

bool StoreSaver::failing() const {
  std::lock_guard lock(mutex_);
  return failing_;
}

std::string StoreSaver::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void StoreSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return waiting_.has_value() || ending_; });
    // A waiting record is written even when `ending_` is set, so the destructor still saves the
    // last change before the thread stops.
    if (!waiting_) {
      // Ending with nothing left to write: whoever still waits is let go.
      done_ = handed_;
      auto left = std::move(callbacks_);
      lock.unlock();
      for (auto& [number, done] : left)
        done();
      lock.lock();
      heard_ = done_;
      lock.unlock();
      saved_.notify_all();
      return;
    }
    // Every change that arrives while this record is written waits for the next one.
    Persisted record = std::move(*waiting_);
    waiting_.reset();
    const std::uint64_t number = waiting_number_;
    lock.unlock();

    const Status written = writer_(state_path_, record, number);
    std::vector<std::function<void()>> ready;

    lock.lock();
    if (!written && !failing_)
      diag(state_path_.string() + " ließ sich nicht speichern (" + written.error() +
           "); die Daten bleiben im Speicher, gespeichert wird wieder bei der nächsten Änderung "
           "und beim Beenden.");
    else if (written && failing_)
      diag(state_path_.string() + " wird wieder gespeichert.");
    failing_ = !written;
    failure_ = written ? std::string() : written.error();
    done_ = std::max(done_, number);
    // Every callback whose number is at or below `done_` is due: with `done_` 7, those for 5 and 7
    // run and one for 8 stays.
    auto end = callbacks_.upper_bound(done_);
    for (auto it = callbacks_.begin(); it != end; ++it)
      ready.push_back(std::move(it->second));
    callbacks_.erase(callbacks_.begin(), end);
    lock.unlock();
    // Called without the lock, so a callback can call `save` or `when_saved` without deadlocking.
    for (auto& done : ready)
      done();
    lock.lock();
    // Raised only after the callbacks ran, so `flush` returns after them.
    heard_ = std::max(heard_, number);
    saved_.notify_all();
  }
}

} // namespace lt
