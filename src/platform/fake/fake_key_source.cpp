/*
 * Backs the test key source with one mutex and one condition variable that wakes both run() and
 * wait_running(). A pointer move, refresh() and the start of run() each ask the host's wants_keys
 * hook again and keep its answer as taking_. press() passes keys to key_down. Both hooks are
 * called with copies of the hook and pointer and with the lock released.
 */
#include "platform/fake/fake_key_source.hpp"

namespace lt {

void FakeKeySource::fail_open(std::string error) {
  std::lock_guard guard(lock_);
  open_error_ = std::move(error);
}

Status FakeKeySource::open() {
  std::lock_guard guard(lock_);
  ++opens_;
  if (!open_error_.empty())
    return Error{open_error_};
  return ok_status();
}

void FakeKeySource::run(KeyHooks hooks) {
  std::unique_lock lock(lock_);
  hooks_ = std::move(hooks);
  running_ = true;
  ask_wants_keys(lock);
  changed_.notify_all();
  // stopped_ is never cleared, so a run() after stop() returns at once.
  changed_.wait(lock, [this] { return stopped_; });
  running_ = false;
  hooks_ = {};
}

void FakeKeySource::refresh() {
  std::unique_lock lock(lock_);
  ++refreshes_;
  ask_wants_keys(lock);
}

bool FakeKeySource::wait_running(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, limit, [this] { return running_; });
}

void FakeKeySource::stop() {
  std::lock_guard guard(lock_);
  stopped_ = true;
  changed_.notify_all();
}

void FakeKeySource::move_pointer(std::optional<PointerPosition> pointer) {
  std::unique_lock lock(lock_);
  pointer_ = pointer;
  ask_wants_keys(lock);
}

bool FakeKeySource::taking() const {
  std::lock_guard guard(lock_);
  return taking_;
}

bool FakeKeySource::press(std::uint64_t code) {
  std::unique_lock lock(lock_);
  if (!running_ || !hooks_.key_down)
    return false;
  auto key_down = hooks_.key_down;
  auto pointer = pointer_;
  // The lock is dropped before key_down runs, since the host may call back into this source.
  lock.unlock();
  return key_down(code, pointer);
}

int FakeKeySource::opens() const {
  std::lock_guard guard(lock_);
  return opens_;
}

int FakeKeySource::refreshes() const {
  std::lock_guard guard(lock_);
  return refreshes_;
}

// The hook runs without the lock held: it takes the host's own locks.
void FakeKeySource::ask_wants_keys(std::unique_lock<std::mutex>& lock) {
  if (!running_ || !hooks_.wants_keys)
    return;
  auto wants_keys = hooks_.wants_keys;
  auto pointer = pointer_;
  lock.unlock();
  // Without a pointer position no keys are taken, and the hook is not asked.
  bool wanted = pointer && wants_keys(*pointer);
  lock.lock();
  taking_ = wanted;
}

} // namespace lt
