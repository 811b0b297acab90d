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

Status copy_dir_all(const fs::path& from, const fs::path& to) {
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
      if (Status sub = copy_dir_all(entry.path(), target); !sub)
        return sub;
      continue;
    }
    fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
    if (ec)
      return describe(ec);
    // copy_file keeps an overwritten file's old mode; the shipped bits (an executable tool)
    // must win. A failure here leaves the file usable, so it is not an error of the copy.
    std::error_code perm_ec;
    const fs::perms bits = fs::status(entry.path(), perm_ec).permissions();
    if (!perm_ec)
      fs::permissions(target, bits, fs::perm_options::replace, perm_ec);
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
  if (Status copied = copy_dir_all(shipped, copy); !copied) {
    return "Plugin ließ sich nicht ablegen: " + copied.error();
  }
  if (!copy_version)
    return "Plugin " + *shipped_version + " abgelegt";
  return "Plugin von " + *copy_version + " auf " + *shipped_version + " gebracht";
}

} // namespace lt
