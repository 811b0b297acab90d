#include "app/data_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/host_end.hpp"
#include "base/data_dir_guard.hpp"
#include "base/data_dir_lock.hpp"
#include "base/data_dir_watch.hpp"
#include "base/diag.hpp"
#include "base/private_files.hpp"
#include "domain/core.hpp"

namespace lt {
namespace {

[[noreturn]] void end_now(const std::string& line) {
  diag(line);
  std::fflush(stderr);
  std::_Exit(1);
}

// Whether hold_data_dir locked the folder.
bool guarded = false;

} // namespace

void hold_data_dir(const std::filesystem::path& dir) {
  auto lock = std::make_unique<DataDirLock>(dir);
  switch (lock->state()) {
  case DataDirLock::State::HeldByOther:
    end_now("Ein anderer lumatrellis läuft schon mit " + dir.string() + "; dieser Start endet.");
  case DataDirLock::State::OwnedByOther:
    end_now("Der Datenordner " + dir.string() + " gehört einem anderen Konto; dieser Start endet.");
  case DataDirLock::State::Held:
    // Temporary files of a host that ended in the middle of a write.
    for (const char* name : {"state.json", "port", "always"})
      remove_leftover_temps(dir / name);
    guard_data_dir(std::move(lock));
    guarded = true;
    return;
  case DataDirLock::State::Unavailable:
    return;
  }
}

void keep_data_dir(std::shared_ptr<Core> core) {
  if (!guarded)
    return;
  // Runs on whichever thread found the folder taken, inside its write or the watch: the process
  // ends before that write happens. Answers still waiting for a save are never sent.
  on_data_dir_lost([core](DataDirLock::State state, const std::filesystem::path& dir) {
    begin_host_end(*core);
    if (state == DataDirLock::State::OwnedByOther)
      end_now("Der Datenordner " + dir.string() +
              " gehört jetzt einem anderen Konto; dieser lumatrellis endet.");
    end_now("Ein anderer lumatrellis hat " + dir.string() +
            " übernommen; dieser lumatrellis endet.");
  });
  const auto look = [core] {
    if (claim_data_dir(core->data_dir).kind != DirClaim::Kind::TakenAgain)
      return;
    // The claim has put "port" back; the record and the marker follow. The saver writes the
    // record right after this, so "state.json" is there shortly after the folder.
    write_always_marker(core->data_dir, store_snapshot(*core).always);
    save_store_again(*core);
  };
  // Lives as long as the process, like the host's other threads.
  static DataDirWatch* const watch = new DataDirWatch(core->data_dir, look);
  (void)watch;
  look(); // the folder may have gone since it was locked, before the watch began
}

} // namespace lt
