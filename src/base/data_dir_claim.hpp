#pragma once
// The data folder this process holds, and the check every write into it makes first.
//
// While the host runs, its lock (data_dir_lock.hpp) keeps every other host away. Two things can
// still happen to the folder the name leads to, and each write asks claim_data_dir() first:
// - It is a folder made anew (or another one swapped in): the claim locks it before the write.
//   When another host of this account took it first (one that does not see the lock's names: in
//   another network namespace, through another path, or while another account holds the names),
//   the folder is that host's now, and the write must not happen.
// - It belongs to another account (only an account that may write into the parent can put one
//   there): whoever owns it could plant links in it that this process would write through.
// Both answers are final (see on_data_dir_lost).
#include <filesystem>
#include <functional>
#include <string>

namespace lt {

class DataDirLock;

struct DirClaim {
  enum class Kind {
    NotHeld, // not the folder this process holds: write as asked
    Ours,      // this account's folder, locked by this process, or none yet
    NotOurs,   // another account's folder, or another host's: do not write
  };
  Kind kind = Kind::NotHeld;
  std::string why; // NotOurs: why, as a German phrase for the writer's failure line

  bool may_write() const { return kind != Kind::NotOurs; }
};

// From now on `dir` is the folder this process holds with `lock` (an empty path: none). The lock
// lives as long as it is guarded; the claims' lock is the only one it is used under.
void set_claimed_data_dir(std::filesystem::path dir, DataDirLock* lock = nullptr);

// `lost` runs once, on the claiming thread, when a claim first finds the folder another
// account's or another host's, with the line that says so; the host ends there. Every claim
// after that is NotOurs.
void on_data_dir_lost(std::function<void(const std::string& line)> lost);

// Before a write into `dir`: checks that the folder its path leads to is this account's, and
// locks it when it is not the one locked so far. Folders other than the claimed one are
// NotHeld.
DirClaim claim_data_dir(const std::filesystem::path& dir);

} // namespace lt
