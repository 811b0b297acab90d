/*
 * Finds the host's data folder and its executable from the environment, the password database and
 * /proc.
 */
#include "base/app_dirs.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace lt {

Result<std::filesystem::path> app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored and the home directory is used instead.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / APP_IDENTIFIER;
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to the account's password entry.
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || !*home)
    return Error{"no home directory"};
  return std::filesystem::path(home) / ".local" / "share" / APP_IDENTIFIER;
}

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  // The /proc/self/exe link names the running binary.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return Error{"executable path: " + ec.message()};
  return exe;
}

Result<std::filesystem::path> executable_dir() {
  Result<std::filesystem::path> exe = executable_path();
  if (!exe)
    return exe;
  return exe->parent_path();
}

} // namespace lt
