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

// The host's executable as the host noted it at its last start (<data dir>/"host", one line): an
// absolute path to an executable file. None when there is no such note or the program is gone.
std::optional<std::filesystem::path> noted_host(const std::filesystem::path& data_dir);

// The data folder or its session map "sessions", whichever exists and belongs to another account
// (links followed, as the host looks at its folder); none when both are this account's own or not
// there yet. `trell` neither reads nor writes in such a folder: its owner could have planted links
// there that lead into this account's files.
std::optional<std::filesystem::path> foreign_folder(const std::filesystem::path& data_dir);

// Notes that Claude Code process `pid` runs session `session`. Best effort: failures are
// dropped. Entries of processes that are gone are swept away on the way.
void remember_session(const std::filesystem::path& data_dir, std::int32_t pid,
                      const std::string& session);

// Forgets the entry of `pid`, if any. Both leave a foreign folder alone.
void forget_session(const std::filesystem::path& data_dir, std::int32_t pid);

struct KnownSession {
  std::int32_t pid = 0;
  std::string session;
};

// Walks up from this process to the first ancestor with an entry in the map (the Claude Code
// process the user typed the command in) and answers its session.
std::optional<KnownSession> find_own_session(const std::filesystem::path& data_dir);

} // namespace lt::trell
