#include "base/data_dir_guard.hpp"

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace lt {
namespace {

struct Guard {
  std::mutex mutex;
  std::filesystem::path dir;
  std::function<void(const std::filesystem::path&)> lost;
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

void guard_data_dir(std::filesystem::path dir) {
  std::lock_guard hold(guard().mutex);
  guard().dir = std::move(dir);
  guard().lost_why.clear();
}

void on_data_dir_lost(std::function<void(const std::filesystem::path& dir)> lost) {
  std::lock_guard hold(guard().mutex);
  guard().lost = std::move(lost);
}

DirClaim claim_data_dir(const std::filesystem::path& dir) {
  Guard& g = guard();
  std::function<void()> report;
  DirClaim claim;
  {
    std::lock_guard hold(g.mutex);
    if (g.dir.empty() || !same_folder(g.dir, dir))
      return claim;
    if (g.lost_why.empty()) {
      // Links followed: what a write into the folder would reach. A missing folder is made by
      // the writer, as this account's.
      struct stat st {};
      if (::stat(dir.c_str(), &st) != 0 || st.st_uid == ::geteuid()) {
        claim.kind = DirClaim::Kind::Ours;
        return claim;
      }
      g.lost_why = g.dir.string() + " gehört jetzt einem anderen Konto";
      if (g.lost)
        report = [lost = g.lost, folder = g.dir] { lost(folder); };
    }
    claim.kind = DirClaim::Kind::NotOurs;
    claim.why = g.lost_why;
  }
  if (report)
    report();
  return claim;
}

} // namespace lt
