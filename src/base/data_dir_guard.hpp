#pragma once
// The data folder this process holds, and the check every write into it makes first.
//
// While the host runs, its lock (DataDirLock) keeps every other host away, whatever happens to
// the folder. What can still happen is that the name comes to lead to a folder of another
// account (only an account that may write into the parent can put one there): whoever owns it
// could plant links in it that this process would write through. So before each write the writer
// asks claim_data_dir(): the folder is this account's (or missing: the writer makes it, and then
// it is), or it belongs to another account now and the write must not happen. That last answer
// is final (see on_data_dir_lost).
#include <filesystem>
#include <functional>
#include <string>

namespace lt {

struct DirClaim {
  enum class Kind {
    Unguarded, // not the folder this process holds: write as asked
    Ours,      // this account's folder, or none yet
    NotOurs,   // another account's folder: do not write
  };
  Kind kind = Kind::Unguarded;
  std::string why; // NotOurs: why, as a German phrase for the writer's failure line

  bool may_write() const { return kind != Kind::NotOurs; }
};

// From now on `dir` is the folder this process holds (an empty path: none).
void guard_data_dir(std::filesystem::path dir);

// `lost` runs once, on the claiming thread, when a claim first finds the folder owned by another
// account; the host ends there. Every claim after that is NotOurs.
void on_data_dir_lost(std::function<void(const std::filesystem::path& dir)> lost);

// Before a write into `dir`: checks that the folder its path leads to is this account's.
// Folders other than the guarded one are Unguarded.
DirClaim claim_data_dir(const std::filesystem::path& dir);

} // namespace lt
