#include "link/plugin_copy.hpp"

#include <system_error>

#include <nlohmann/json.hpp>

#include "link/text_lines.hpp"

namespace fs = std::filesystem;

namespace lt {

namespace {

Error describe(const std::error_code& ec) {
  return Error{ec.message()};
}

// Puts a copy of `from` at `to`, replacing what is there. The copy is made beside the target and
// renamed over it: Claude Code runs the plugin's hooks from this folder, and a tool that is running
// at that moment cannot be written to ("Text file busy"), nor may a hook ever start a half-written
// one. The new file gets the source's permission bits before it takes the name (copy_file would
// keep an overwritten file's old mode); failing to read or set them leaves the copy usable and is
// not an error.
Status replace_file(const fs::path& from, const fs::path& to) {
  const fs::path temp = to.parent_path() / ("." + to.filename().string() + ".lt-new");
  std::error_code ec;
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    std::error_code perm_ec;
    const fs::perms bits = fs::status(from, perm_ec).permissions();
    if (!perm_ec)
      fs::permissions(temp, bits, fs::perm_options::replace, perm_ec);
    fs::rename(temp, to, ec);
  }
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return describe(ec);
  }
  return ok_status();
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
