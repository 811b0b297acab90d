#pragma once
// The data folder this process holds, and the check every write into it makes first.
//
// A host locks its data folder at start (DataDirLock). When the folder is removed or replaced
// while the host runs, the lock no longer covers what the host writes into, and a second host
// could take the new folder. So before each write the writer asks claim_data_dir() (and so does
// the watch on the folder, DataDirWatch, as soon as the folder goes): the folder is still the
// locked one; or it was replaced and this process has just locked the new one (and put back what
// it keeps there, see on_data_dir_taken_again); or another process or account has it now and the
// write must not happen. That last answer is final: the folder is never taken back, since the
// other host's record would be written over (see on_data_dir_lost).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/data_dir_lock.hpp"

namespace lt {

struct DirClaim {
  enum class Kind {
    Unguarded,  // no lock is kept for this folder in this process (or none can be had now):
                // write as asked
    Held,       // still the locked folder
    TakenAgain, // replaced, and the new folder is locked now
    NotOurs,    // another process or account has the folder: do not write
  };
  Kind kind = Kind::Unguarded;
  std::string why; // NotOurs: why, as a German phrase for the writer's failure line

  bool may_write() const { return kind != Kind::NotOurs; }
};

// Keeps `lock` (state Held) for the rest of the process as the lock of its folder.
void guard_data_dir(std::unique_ptr<DataDirLock> lock);

// `restore` runs after a claim found the folder replaced and locked the new one: it writes again
// what the host keeps in the folder besides the file being written (the file "port", say). It
// runs on the claiming thread, outside the guard's lock.
void on_data_dir_taken_again(std::function<void()> restore);

// `lost` runs once, on the claiming thread, when a claim first finds the folder held by another
// process (HeldByOther) or owned by another account (OwnedByOther); the host ends there, as a
// second host on that folder would. Every claim after that is NotOurs.
void on_data_dir_lost(
    std::function<void(DataDirLock::State, const std::filesystem::path& dir)> lost);

// Before a write into `dir`: checks that the guarded folder is still the one locked, and takes
// the folder again when it was replaced. Folders other than the guarded one are Unguarded.
DirClaim claim_data_dir(const std::filesystem::path& dir);

} // namespace lt
