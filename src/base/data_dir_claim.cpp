#include "base/data_dir_claim.hpp"

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/data_dir_lock.hpp"

namespace lt {
namespace {

struct ClaimedFolder {
  // A leaf lock: nothing else is taken while it is held (the folder's lock is plain calls).
  std::mutex mutex;
  std::filesystem::path dir;
  DataDirLock* lock = nullptr;
  std::function<void(const std::string&)> lost;
  // Why the folder is not this process's for good; empty while it is.
  std::string lost_why;
};

ClaimedFolder& claimed() {
  static ClaimedFolder* instance = new ClaimedFolder; // lives until the process ends, threads never joined
  return *instance;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

} // namespace

void set_claimed_data_dir(std::filesystem::path dir, DataDirLock* lock) {
  std::lock_guard hold(claimed().mutex);
  claimed().dir = std::move(dir);
  claimed().lock = lock;
  claimed().lost_why.clear();
}

void on_data_dir_lost(std::function<void(const std::string& line)> lost) {
  std::lock_guard hold(claimed().mutex);
  claimed().lost = std::move(lost);
}

DirClaim claim_data_dir(const std::filesystem::path& dir) {
  ClaimedFolder& g = claimed();
  std::function<void()> report;
  DirClaim claim;
  {
    std::lock_guard hold(g.mutex);
    if (g.dir.empty() || !same_folder(g.dir, dir))
      return claim;
    if (g.lost_why.empty()) {
      // Links followed: what a write into the folder would reach. A missing folder is made by
      // the writer, as this account's, and locked at the next claim.
      std::string line;
      struct stat st {};
      if (::stat(dir.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
        g.lost_why = g.dir.string() + " gehört jetzt einem anderen Konto";
        line = "Der Datenordner " + g.lost_why + "; dieser lumatrellis endet.";
      } else if (g.lock != nullptr &&
                 g.lock->hold_current_folder() == DataDirLock::State::HeldByOther) {
        const pid_t other = g.lock->holder();
        g.lost_why = g.dir.string() + " gehört jetzt einem anderen lumatrellis";
        line = "Ein anderer lumatrellis hat den Datenordner " + g.dir.string() + " übernommen" +
               (other > 0 ? " (Prozess " + std::to_string(other) + ")" : std::string()) +
               "; dieser lumatrellis endet.";
      } else {
        claim.kind = DirClaim::Kind::Ours;
        return claim;
      }
      if (g.lost)
        report = [lost = g.lost, line] { lost(line); };
    }
    claim.kind = DirClaim::Kind::NotOurs;
    claim.why = g.lost_why;
  }
  if (report)
    report();
  return claim;
}

} // namespace lt
