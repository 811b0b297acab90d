#pragma once
// The way to the data folder. `trell` runs as whoever types it, root included, with whatever HOME
// and XDG_DATA_HOME it was given (`sudo -E`, `su`): a link on the way that another account can
// change would let that account lead `trell` into any folder of the caller's, so the way is taken
// one folder at a time and a link is followed only where no other account can change it.
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace lt::trell {

// Whether a link may be followed: it lies in a folder that belongs to root or to this account and
// that no one else may write (no write bit for the group or others), or in a folder like /tmp
// (others may write, the sticky bit keeps them from removing what is not theirs) and the link
// itself belongs to root or to this account. `folder` and `link` as fstat/lstat give them.
bool link_kept_from_others(const struct stat& folder, const struct stat& link);

// How the folder holding the last entry of a path was reached.
struct ParentFolder {
  enum class Outcome {
    Open,        // `fd` is that folder
    Missing,     // a folder on the way is not there
    ForeignLink, // a link on the way that another account can change: `link` is its path
    Unopenable,  // a folder on the way cannot be entered (permissions, not a folder, a loop)
  };
  Outcome outcome = Outcome::Unopenable;
  int fd = -1; // O_PATH, close-on-exec; the caller closes it
  std::filesystem::path link;
};

// How the way is taken. Openat2First: one openat2 call that refuses every link
// (RESOLVE_NO_SYMLINKS) answers for a way without links, which is the common case; a way with
// links, or a kernel without openat2 (before Linux 5.6), is walked. Walk: always walked, one folder
// at a time with openat(O_NOFOLLOW) and every link looked at before it is followed.
enum class WayTaken { Openat2First, Walk };

// Opens the folder that holds the last entry of `path` (a relative path starts at the working
// folder). The last entry itself is not looked at.
ParentFolder open_parent_folder(const std::filesystem::path& path,
                                WayTaken way = WayTaken::Openat2First);

} // namespace lt::trell
