#pragma once
// Files of one account in a folder of its own: folders made 0700, files 0600, and nothing ever
// written through a link that someone planted in the folder. A file is replaced by writing a new
// one under a fresh name (created exclusively, so neither a link nor an older file is opened) and
// renaming it over the old name, which replaces whatever entry held that name, a link included.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace lt {

// Creates `dir` and its missing parents, each one mode 0700. Succeeds when `dir` is a folder
// afterwards (an existing one keeps its mode).
Status create_private_dir(const std::filesystem::path& dir);

enum class Durability {
  Plain,  // the new content replaces the old one in one step
  Synced, // also on disk before the rename (fsync), so a crash leaves the old or the new content
};

// Replaces `path` with a new file of mode 0600 holding `bytes`. On any failure (the rename
// included) `path` keeps its old content and the temporary file is removed. The error text names
// the step: "open: …", "write: …", "fsync: …", "chmod: …", "close: …" or "rename: …". The folder
// itself is not synced. With `mode`, the new file gets exactly those permission bits (the umask
// aside) before it takes the name: a copy of a program stays executable.
Status replace_private_file(const std::filesystem::path& path, std::string_view bytes,
                            Durability durability,
                            std::optional<std::filesystem::perms> mode = std::nullopt);

// The same for the entry `name` of the open folder `dir_fd`: the temporary file is made and
// renamed inside that folder, whatever its path leads to meanwhile.
Status replace_private_file_at(int dir_fd, const std::string& name, std::string_view bytes,
                               Durability durability);

// The temporary files replace_private_file makes for `path` are named `path` + TEMP_MARK + a
// random suffix. Only a process that ended in the middle of a replacement leaves one behind.
inline constexpr std::string_view TEMP_MARK = ".tmp-";

// Removes the temporary files of `path` left behind by a process that ended mid-way (call it only
// while no other process writes `path`, for example with the folder's lock held).
void remove_leftover_temps(const std::filesystem::path& path);

// What reading a whole file found. Only a regular file is read: a FIFO could block the reader for
// good, a device (a link to /dev/zero, say) never end.
struct FileRead {
  enum class Outcome {
    Read,     // `bytes` holds the whole content
    Missing,  // no such file (a dangling link included)
    NotAFile, // a folder, a FIFO, a device, a socket
    TooLarge, // more than the bound the caller gave
    Failed,   // it cannot be opened or read: `error` says why
  };
  Outcome outcome = Outcome::Failed;
  std::string bytes;
  int error = 0; // errno of Failed
};

// The whole content of `path` (links followed), when it is a regular file of at most `max_bytes`
// bytes. It is opened without blocking and through a close-on-exec descriptor (so a program that
// another thread starts meanwhile does not get it), and never read past the bound.
FileRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// The same, none for anything but Read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::size_t max_bytes);

} // namespace lt
