#include "trell/host_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "base/private_files.hpp"
#include "trell/own_folder.hpp"
#include "trell/process_tree.hpp"

namespace fs = std::filesystem;

namespace lt::trell {

namespace {

constexpr int MAX_WALK = 64;
// An entry of the session map: a session id (Claude Code's are 36 characters) and a number.
constexpr std::size_t MAX_ENTRY = 4096;
// A port and the white space an editor or `echo` may add.
constexpr std::size_t MAX_PORT_FILE = 64;

constexpr const char* MAP_NAME = "sessions";

fs::path map_dir(const fs::path& data_dir) {
  return data_dir / MAP_NAME;
}

// An entry: the session id, a line feed, the process's start ticks, a line feed. The start
// ticks keep a later process that got the same pid from inheriting the session.
std::optional<std::string> entry_session(const fs::path& dir, std::int32_t pid) {
  const auto text = read_whole_file(dir / std::to_string(pid), MAX_ENTRY);
  if (!text)
    return std::nullopt;
  const std::size_t nl = text->find('\n');
  if (nl == std::string::npos || nl == 0)
    return std::nullopt;
  const auto info = process_info(pid);
  if (!info)
    return std::nullopt;
  const std::string ticks = text->substr(nl + 1, text->find('\n', nl + 1) - nl - 1);
  if (ticks != std::to_string(info->start_ticks))
    return std::nullopt;
  return text->substr(0, nl);
}

// Removes the entries of processes that are gone from the open session map: only its own
// entries, never what a link among them leads to.
void sweep_gone(const OwnFolder& map) {
  const int fd = ::dup(map.fd());
  if (fd < 0)
    return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    char* stop = nullptr;
    const long pid = std::strtol(name.c_str(), &stop, 10);
    // An entry, or the temporary file of one that a `trell` ended before it was renamed.
    if (stop == name.c_str() || (*stop != '\0' && !std::string_view(stop).starts_with(TEMP_MARK)))
      continue; // not ours
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      ::unlinkat(map.fd(), name.c_str(), 0);
  }
  ::closedir(listing);
}

} // namespace

std::optional<fs::path> data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return fs::path(xdg) / "de.quintabrook.lumatrellis";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0')
    return std::nullopt;
  return fs::path(home) / ".local" / "share" / "de.quintabrook.lumatrellis";
}

namespace {

constexpr std::size_t SHOWN_CONTENT = 20;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The start of a file's content as a line can show it: other bytes than printable ASCII as "?".
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, SHOWN_CONTENT))
    out += c >= 0x20 && c < 0x7F ? c : '?';
  if (text.size() > SHOWN_CONTENT)
    out += "…";
  return out;
}

} // namespace

PortFile read_port(const fs::path& dir) {
  const fs::path path = dir / "port";
  PortFile file;
  const FileRead read = read_regular_file(path, MAX_PORT_FILE);
  switch (read.outcome) {
  case FileRead::Outcome::Read:
    break;
  case FileRead::Outcome::Missing: {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
      file.missing = true;
    else
      file.problem = "Die Datei " + path.string() + " lässt sich nicht lesen (" +
                     std::strerror(read.error) + ")";
    return file;
  }
  case FileRead::Outcome::NotAFile:
    file.problem =
        "Die Datei " + path.string() + " lässt sich nicht lesen (keine gewöhnliche Datei)";
    return file;
  case FileRead::Outcome::TooLarge:
    file.problem = "Die Datei " + path.string() + " ist zu groß für eine Portnummer";
    return file;
  case FileRead::Outcome::Failed:
    file.problem = "Die Datei " + path.string() + " lässt sich nicht lesen (" +
                   std::strerror(read.error) + ")";
    return file;
  }
  std::string_view text = read.bytes;
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back()))
    text.remove_suffix(1);
  if (text.empty()) {
    file.problem = "Die Datei " + path.string() + " ist leer, statt die Portnummer zu enthalten";
    return file;
  }
  unsigned long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      file.problem = "Die Datei " + path.string() + " enthält keine Portnummer, sondern „" +
                     shown(text) + "“";
      return file;
    }
    value = std::min<unsigned long>(value * 10 + static_cast<unsigned long>(c - '0'), 100000);
  }
  if (value == 0 || value > 65535) {
    file.problem = "Die Datei " + path.string() + " nennt " + shown(text) +
                   ", aber Ports gehen von 1 bis 65535";
    return file;
  }
  file.port = static_cast<std::uint16_t>(value);
  return file;
}

std::optional<fs::path> noted_host(const fs::path& data_dir) {
  const FileRead read = read_regular_file(data_dir / "host", PATH_MAX + 1);
  if (read.outcome != FileRead::Outcome::Read)
    return std::nullopt;
  std::string_view text = read.bytes;
  if (!text.empty() && text.back() == '\n')
    text.remove_suffix(1);
  // One line of text the reply can show as it is.
  if (text.empty() || text.front() != '/' ||
      std::any_of(text.begin(), text.end(), [](char c) { return c >= 0 && c < 0x20; }))
    return std::nullopt;
  const fs::path host(text);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(host.c_str(), X_OK) != 0)
    return std::nullopt;
  return host;
}

std::optional<UntouchedFolder> foreign_folder(const fs::path& data_dir) {
  const auto untouched = [](const OwnFolder& folder) -> std::optional<UntouchedFolder::Why> {
    if (folder.state() == OwnFolder::State::Link)
      return UntouchedFolder::Why::Link;
    if (folder.state() == OwnFolder::State::OtherAccount)
      return UntouchedFolder::Why::OtherAccount;
    return std::nullopt;
  };
  const OwnFolder data = OwnFolder::open_path(data_dir);
  if (data.state() == OwnFolder::State::ForeignLink)
    return UntouchedFolder{data.link(), UntouchedFolder::Why::ForeignLink};
  if (const auto why = untouched(data))
    return UntouchedFolder{data_dir, *why};
  if (!data.own())
    return std::nullopt;
  const OwnFolder map = OwnFolder::open(data.fd(), MAP_NAME);
  if (const auto why = untouched(map))
    return UntouchedFolder{map_dir(data_dir), *why};
  return std::nullopt;
}

std::string untouched_line(const UntouchedFolder& folder) {
  const char* why = folder.why == UntouchedFolder::Why::Link ? " ist ein Link"
                    : folder.why == UntouchedFolder::Why::ForeignLink
                        ? " ist ein Link, den ein anderes Konto ändern kann"
                        : " gehört einem anderen Konto";
  return "lumatrellis: Der Ordner " + folder.path.string() + why + "; trell lässt ihn unberührt";
}

void remember_session(const fs::path& data_dir, std::int32_t pid, const std::string& session) {
  const auto info = process_info(pid);
  if (!info || session.empty() || session.find('\n') != std::string::npos)
    return;
  // The data folder is the host's to make; the session map is made in it, private like the
  // host's own files.
  const OwnFolder data = OwnFolder::open_path(data_dir);
  const OwnFolder map = OwnFolder::open_or_make(data, MAP_NAME);
  if (!map.own())
    return;
  sweep_gone(map);
  // Written aside and renamed into place, so a reader never sees half an entry.
  (void)replace_private_file_at(map.fd(), std::to_string(pid),
                                session + '\n' + std::to_string(info->start_ticks) + '\n',
                                Durability::Plain);
}

void forget_session(const fs::path& data_dir, std::int32_t pid) {
  const OwnFolder data = OwnFolder::open_path(data_dir);
  if (!data.own())
    return;
  const OwnFolder map = OwnFolder::open(data.fd(), MAP_NAME);
  if (map.own())
    ::unlinkat(map.fd(), std::to_string(pid).c_str(), 0);
}

std::optional<KnownSession> find_own_session(const fs::path& data_dir) {
  const fs::path dir = map_dir(data_dir);
  std::int32_t pid = static_cast<std::int32_t>(::getppid());
  for (int i = 0; i < MAX_WALK && pid > 1; ++i) {
    if (auto session = entry_session(dir, pid))
      return KnownSession{pid, std::move(*session)};
    const auto info = process_info(pid);
    if (!info)
      return std::nullopt;
    pid = info->parent;
  }
  return std::nullopt;
}

} // namespace lt::trell
