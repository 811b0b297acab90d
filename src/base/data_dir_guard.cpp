#include "base/data_dir_guard.hpp"

#include <mutex>

namespace lt {
namespace {

struct Guard {
  std::mutex mutex;
  std::unique_ptr<DataDirLock> lock;
  std::function<void()> restore;
  std::function<void(DataDirLock::State, const std::filesystem::path&)> lost;
  // Why the folder is another's for good; empty while it is not.
  std::string lost_why;
};

Guard& guard() {
  static Guard* instance = new Guard; // lives until the process ends, threads never joined
  return *instance;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

} // namespace

void guard_data_dir(std::unique_ptr<DataDirLock> lock) {
  std::lock_guard hold(guard().mutex);
  guard().lock = std::move(lock);
  guard().lost_why.clear();
}

void on_data_dir_lost(
    std::function<void(DataDirLock::State, const std::filesystem::path& dir)> lost) {
  std::lock_guard hold(guard().mutex);
  guard().lost = std::move(lost);
}

void on_data_dir_taken_again(std::function<void()> restore) {
  std::lock_guard hold(guard().mutex);
  guard().restore = std::move(restore);
}

DirClaim claim_data_dir(const std::filesystem::path& dir) {
  Guard& g = guard();
  std::function<void()> restore;
  std::function<void()> lost;
  DirClaim claim;
  {
    std::lock_guard hold(g.mutex);
    if (!g.lock || !same_folder(g.lock->dir(), dir))
      return claim;
    if (!g.lost_why.empty()) {
      claim.kind = DirClaim::Kind::NotOurs;
      claim.why = g.lost_why;
      return claim;
    }
    if (g.lock->holds_current_folder()) {
      claim.kind = DirClaim::Kind::Held;
      return claim;
    }
    const std::string name = g.lock->dir().string();
    switch (g.lock->take_again()) {
    case DataDirLock::State::Held:
      claim.kind = DirClaim::Kind::TakenAgain;
      restore = g.restore;
      break;
    case DataDirLock::State::HeldByOther:
      claim.kind = DirClaim::Kind::NotOurs;
      claim.why = "ein anderer lumatrellis hat " + name + " übernommen";
      break;
    case DataDirLock::State::OwnedByOther:
      claim.kind = DirClaim::Kind::NotOurs;
      claim.why = name + " gehört jetzt einem anderen Konto";
      break;
    case DataDirLock::State::Unavailable:
      // No folder to lock (it cannot be made or opened): the write itself will say what is wrong.
      break;
    }
    if (claim.kind == DirClaim::Kind::NotOurs) {
      g.lost_why = claim.why;
      if (g.lost)
        lost = [report = g.lost, state = g.lock->state(), folder = g.lock->dir()] {
          report(state, folder);
        };
    }
  }
  if (restore)
    restore();
  if (lost)
    lost();
  return claim;
}

} // namespace lt
