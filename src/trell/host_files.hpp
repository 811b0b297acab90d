#pragma once
// Where `trell` finds the host: the application data directory (the same one the host uses),
// its file "port", and the pid → session map that the hooks keep there for the commands the
// user types.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lt::trell {

// $XDG_DATA_HOME (when set to an absolute path), else ~/.local/share, joined with the
// application identifier: the same folder the host uses. None without a home directory.
std::optional<std::filesystem::path> data_dir();

struct PortFile {
  std::optional<std::uint16_t> port;
  bool missing = false; // no file: the host is not running
  std::string problem;  // neither a port nor missing: what is wrong with the file, in German
};

// The hook server's port from <data dir>/port: decimal digits for 1 to 65535, with white space
// around them allowed (a line feed, as `echo` writes one).
PortFile read_port(const std::filesystem::path& data_dir);

// A folder `trell` leaves alone, and why.
struct UntouchedFolder {
  enum class Why {
    OtherAccount,
    Link,        // the folder itself is a link
    ForeignLink, // a link on the way to the data folder that another account can change: `path`
  };
  std::filesystem::path path;
  Why why = Why::OtherAccount;
};

// The host's executable as the host noted it at its last start (<data dir>/"host", one line): an
// absolute path to an executable file. None when there is no such note or the program is gone.
std::optional<std::filesystem::path> noted_host(const std::filesystem::path& data_dir);

// The data folder or its session map "sessions", whichever exists and is a link or belongs to
// another account (looked at without following links), or a link on the way to the data folder
// that another account can change (folder_path.hpp); none when both are this account's own
// folders or not there yet. `trell` neither reads nor writes in such a folder: whoever owns it
// or the link could lead `trell` into files of this account's (of root's, say).
std::optional<UntouchedFolder> foreign_folder(const std::filesystem::path& data_dir);

// The one line a command prints for such a folder.
std::string untouched_line(const UntouchedFolder& folder);

// Notes that Claude Code process `pid` runs session `session`, in the session map of a data folder
// that is this account's own (the host makes the data folder; the map is made in it when missing).
// Best effort: failures are dropped. Entries of processes that are gone are swept away on the way.
void remember_session(const std::filesystem::path& data_dir, std::int32_t pid,
                      const std::string& session);

// Forgets the entry of `pid`, if any. Both write only through folders opened without following
// links, and leave a folder of another account alone.
void forget_session(const std::filesystem::path& data_dir, std::int32_t pid);

struct KnownSession {
  std::int32_t pid = 0;
  std::string session;
};

// Walks up from this process to the first ancestor with an entry in the map (the Claude Code
// process the user typed the command in) and answers its session.
std::optional<KnownSession> find_own_session(const std::filesystem::path& data_dir);

} // namespace lt::trell
