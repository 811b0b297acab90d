/*
 * Finds two filesystem locations: the per-user data directory, from the environment with a
 * password-database fallback, and the running executable's directory, through the process's /proc
 * link.
 */
#include "platform/gtk/app_dirs.hpp"

#include <system_error>

namespace lt {

Result<std::filesystem::path> app_data_dir(const EnvLookup& env,
                                           const std::optional<std::string>& home) {
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and must be ignored.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    return std::filesystem::path(*xdg) / APP_IDENTIFIER;
  // HOME wins when set and non-empty. Only an absolute base is accepted, so HOME unset with home
  // "/home/a" gives "/home/a/.local/share/" plus the identifier.
  std::optional<std::string> base = env("HOME");
  if (!base || base->empty())
    base = home;
  if (!base || base->empty() || (*base)[0] != '/')
    return Error{"no home directory to hold the application data"};
  return std::filesystem::path(*base) / ".local" / "share" / APP_IDENTIFIER;
}

Result<std::filesystem::path> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return Error{"cannot resolve the executable's path: " + ec.message()};
  return exe.parent_path();
}

} // namespace lt
