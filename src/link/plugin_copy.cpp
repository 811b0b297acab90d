#include "link/plugin_copy.hpp"

#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/private_files.hpp"
#include "link/text_lines.hpp"

namespace fs = std::filesystem;

namespace lt {

namespace {

// The plugin's largest file is `trell` itself: about 20 MB in the default build and 41 MB in a
// sanitizer build. A file larger than this is not the plugin's.
constexpr std::size_t MAX_PLUGIN_FILE = 64u << 20;

Error describe(const std::error_code& ec) {
  return Error{ec.message()};
}

// Puts a copy of `from` at `to`, replacing what is there. The copy is made beside the target and
// renamed over it: Claude Code runs the plugin's hooks from this folder, and a tool that is running
// at that moment cannot be written to ("Text file busy"), nor may a hook ever start a half-written
// one. Both files are opened close-on-exec, so a program the host starts meanwhile holds neither;
// the new file has a fresh name (never a link someone left there) and takes the source's
// permission bits before it takes the name.
Status replace_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::file_status source = fs::status(from, ec);
  if (ec)
    return describe(ec);
  // Anything else (a pipe, a device) could block the read or never end.
  if (!fs::is_regular_file(source))
    return Error{from.string() + ": " + std::make_error_code(std::errc::invalid_argument).message()};
  const std::optional<std::string> bytes = read_whole_file(from, MAX_PLUGIN_FILE);
  if (!bytes)
    return Error{from.string() + ": " + std::make_error_code(std::errc::io_error).message()};
  // Copies left behind by a start that ended mid-way (the data folder's lock is held, and copies
  // of this process run one at a time).
  remove_leftover_temps(to);
  return replace_private_file(to, *bytes, Durability::Plain, source.permissions());
}

} // namespace

std::optional<std::string> read_plugin_version(const fs::path& plugin) {
  const auto text = read_utf8_file(plugin / ".claude-plugin" / "plugin.json");
  if (!text)
    return std::nullopt;
  const auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object())
    return std::nullopt;
  const auto it = doc.find("version");
  if (it == doc.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

Status copy_dir_all(const fs::path& from, const fs::path& to, const fs::path& held_back) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec)
    return describe(ec);
  fs::directory_iterator it(from, ec);
  if (ec)
    return describe(ec);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const fs::path target = to / entry.path().filename();
    // is_directory follows symbolic links, so a linked folder is copied as a folder.
    if (entry.is_directory(ec)) {
      if (Status sub = copy_dir_all(entry.path(), target, held_back); !sub)
        return sub;
      continue;
    }
    if (!held_back.empty() && entry.path() == held_back)
      continue;
    if (Status copied = replace_file(entry.path(), target); !copied)
      return copied;
  }
  if (ec)
    return describe(ec);
  return ok_status();
}

std::optional<std::string> refresh_plugin_copy(const fs::path& shipped, const fs::path& copy) {
  // The start's hook-up and the data folder's keeper may both find the copy out of date: one
  // copies, the other then finds it current. Each would remove the other's temporary files.
  // Taken inside the keeper's pass, never with another of the folder's locks (app/data_folder.hpp).
  static std::mutex copying;
  std::lock_guard one_at_a_time(copying);
  std::error_code ec;
  if (!fs::is_directory(shipped, ec))
    return std::nullopt;
  const auto shipped_version = read_plugin_version(shipped);
  if (!shipped_version)
    return std::nullopt;
  const auto copy_version = read_plugin_version(copy);
  if (copy_version == shipped_version)
    return std::nullopt;
  // The version file comes last: a copy cut short (a full disk) keeps the old version or none,
  // so it never looks current, and the next start copies again.
  const fs::path version_file = fs::path(".claude-plugin") / "plugin.json";
  Status copied = copy_dir_all(shipped, copy, shipped / version_file);
  if (copied)
    copied = replace_file(shipped / version_file, copy / version_file);
  if (!copied)
    return "Plugin ließ sich nicht ablegen: " + copied.error();
  if (!copy_version)
    return "Plugin " + *shipped_version + " abgelegt";
  return "Plugin von " + *copy_version + " auf " + *shipped_version + " gebracht";
}

} // namespace lt
