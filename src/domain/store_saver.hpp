#pragma once
// The saver of "state.json": a thread of its own that writes the store's records off the threads
// that change it.
//
// A change hands its numbered copy of the record over and goes on. Only the newest record waits:
// when several changes arrive while a save runs, the next save writes the newest of them once (one
// write, one fsync, one rename) and counts every change up to it as saved. A caller that must not
// go on before its change is on disk (a hook answer) asks to be called back once it is.
//
// When saving starts failing one line on standard error says so, and one more when a save works
// again; the record stays in memory either way and the next change saves it whole.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "domain/store.hpp"

namespace lt {

class StoreSaver {
public:
  // How one record is written; write_state_file unless a test says otherwise.
  using Writer = std::function<Status(const std::filesystem::path&, const Persisted&,
                                      std::optional<std::uint64_t>)>;

  explicit StoreSaver(std::filesystem::path state_path, Writer writer = write_state_file);
  // Saves what still waits, calls every waiting callback and ends the thread.
  ~StoreSaver();
  StoreSaver(const StoreSaver&) = delete;
  StoreSaver& operator=(const StoreSaver&) = delete;

  // Hands over the record as it stands after change `number` (numbers grow in the order of the
  // changes). An older record than one already handed over is dropped: the newer one holds it.
  void save(std::uint64_t number, Persisted record);

  // Calls `done` once change `number` has been saved or its save has failed: at once on the
  // calling thread when that has happened, else later on the saver's thread. `done` must be quick.
  void when_saved(std::uint64_t number, std::function<void()> done);

  // Waits until everything handed over so far has been saved (or has failed) and whoever waited
  // for it has been called.
  void flush();

  // Whether the last save failed.
  bool failing() const;
  // Why the last save failed; empty when it worked.
  std::string failure() const;

private:
  void run();

  const std::filesystem::path state_path_;
  const Writer writer_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a record waits, or the saver is to end
  std::condition_variable saved_; // `heard_` moved on
  std::optional<Persisted> waiting_;
  std::uint64_t waiting_number_ = 0;
  std::uint64_t handed_ = 0; // the newest number handed over
  std::uint64_t done_ = 0;   // every change up to this one is saved or failed
  std::uint64_t heard_ = 0;  // ... and everyone waiting for it has been called
  bool failing_ = false;
  std::string failure_;
  bool ending_ = false;
  std::multimap<std::uint64_t, std::function<void()>> callbacks_;
  std::thread thread_; // last: starts once everything above is built
};

} // namespace lt
