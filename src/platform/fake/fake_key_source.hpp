#pragma once
// An in-memory key source for tests: the test moves the pointer, presses keys and reads whether
// the keys are being taken, the way a user and the focused window would see a real source.
//
//   auto keys = std::make_shared<lt::FakeKeySource>();
//   std::thread listener([&] { lt::run_key_listener(app, core->panels, core->keys_ready, keys); });
//   keys->wait_running();
//   keys->move_pointer({{120, 80}});
//   EXPECT_TRUE(keys->taking());
//   EXPECT_TRUE(keys->press(lt::KEY_CODE_LEFT)); // swallowed
//   keys->stop();
//   listener.join();
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/key_source.hpp"

namespace lt {

class FakeKeySource final : public KeySource {
public:
  // A non-empty text makes open() fail with it.
  void fail_open(std::string error);

  // --- KeySource ---
  Status open() override;
  // Keeps the hooks and blocks until stop().
  void run(KeyHooks hooks) override;
  // Asks wants_keys again at once, on the calling thread.
  void refresh() override;

  // --- the test's side ---
  // Waits until run() has the hooks; false after `limit`.
  bool wait_running(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Makes run() return.
  void stop();
  // Moves the pointer (none: the position cannot be read) and asks wants_keys there.
  void move_pointer(std::optional<PointerPosition> pointer);
  // Whether the keys are taken from the focused window now: the last answer of wants_keys.
  bool taking() const;
  // An arrow (or any other) key goes down with the pointer where it is: the host's answer,
  // true when the key was swallowed. False without hooks.
  bool press(std::uint64_t code);
  int opens() const;
  int refreshes() const;

private:
  void ask_wants_keys(std::unique_lock<std::mutex>& lock);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::string open_error_;
  KeyHooks hooks_;
  bool running_ = false, stopped_ = false, taking_ = false;
  std::optional<PointerPosition> pointer_;
  int opens_ = 0, refreshes_ = 0;
};

} // namespace lt
