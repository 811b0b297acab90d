#include "domain/rejected_state.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/private_files.hpp"
#include "domain/store.hpp"

namespace fs = std::filesystem;

namespace lt {
namespace {

constexpr std::string_view MARK = ".rejected-";

std::string stamp(std::time_t now) {
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&now, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0)
    return "0";
  return text;
}

// A kept file's name is the state file's name, ".rejected-", the local time it was kept
// ("20261216-164503") and, for a second file of the same second, "-2", "-3"... Its age order is the
// order of the times, then of the numbers.
std::pair<std::string, int> age_of(const std::string& name, std::size_t prefix) {
  std::string rest = name.substr(prefix);
  int n = 1;
  if (const auto dash = rest.find('-', 9); dash != std::string::npos) {
    n = std::atoi(rest.c_str() + dash + 1);
    rest.resize(dash);
  }
  return {rest, n};
}

// The kept files of `state_path`, oldest first.
std::vector<fs::path> kept_files(const fs::path& state_path) {
  const std::string prefix = state_path.filename().string() + std::string(MARK);
  std::vector<fs::path> kept;
  std::error_code ec;
  for (fs::directory_iterator it(state_path.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix))
      kept.push_back(it->path());
  }
  std::sort(kept.begin(), kept.end(), [&](const fs::path& a, const fs::path& b) {
    return age_of(a.filename().string(), prefix.size()) <
           age_of(b.filename().string(), prefix.size());
  });
  return kept;
}

bool same_content(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec))
    return true;
  const auto x = read_whole_file(a, MAX_STATE_FILE);
  return x && x == read_whole_file(b, MAX_STATE_FILE);
}

// Whatever is not a regular file (a folder, a FIFO, a socket, a device, a link) is moved aside
// under the new name: a save could never put a file in the place of a folder, and nothing at the
// name is ever worth a save's waiting. The name must be free; an entry that took it meanwhile
// stays.
Status move_aside(const fs::path& state_path, const fs::path& target) {
  if (::renameat2(AT_FDCWD, state_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return ok_status();
  if (errno != EINVAL)
    return Error{std::strerror(errno)};
  // A file system without RENAME_NOREPLACE: the name was free a moment ago.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec)))
    return Error{std::strerror(EEXIST)};
  if (std::rename(state_path.c_str(), target.c_str()) == 0)
    return ok_status();
  return Error{std::strerror(errno)};
}

// A regular file stays where it is until the first change replaces it. A hard link keeps even a
// file the host may not read; a copy serves where links are refused.
Status keep_as(const fs::path& state_path, const fs::path& target, bool regular) {
  if (!regular)
    return move_aside(state_path, target);
  if (::link(state_path.c_str(), target.c_str()) == 0)
    return ok_status();
  const int link_error = errno;
  if (link_error == EEXIST)
    return Error{std::strerror(link_error)};
  std::error_code ec;
  if (fs::copy_file(state_path, target, fs::copy_options::none, ec))
    return ok_status();
  return Error{ec ? ec.message() : std::string(std::strerror(link_error))};
}

} // namespace

Result<fs::path> keep_rejected_state(const fs::path& state_path, std::time_t now) {
  struct stat st {};
  if (::lstat(state_path.c_str(), &st) != 0)
    return Error{std::strerror(errno)};
  const bool regular = S_ISREG(st.st_mode);
  std::vector<fs::path> kept = kept_files(state_path);
  if (regular && !kept.empty() && same_content(kept.back(), state_path))
    return kept.back();

  // Numbers go on after the newest file of the same second: a name freed by the pruning below
  // is never taken again, or the newest file would sort as the oldest.
  const std::string time = stamp(now);
  const std::size_t prefix = state_path.filename().string().size() + MARK.size();
  int n = 1;
  if (!kept.empty()) {
    const auto [newest_time, newest_n] = age_of(kept.back().filename().string(), prefix);
    if (newest_time == time)
      n = newest_n + 1;
  }
  const std::string base = state_path.string() + std::string(MARK) + time;
  fs::path target;
  Status made = Error{"no free name"};
  for (const int last = n + 100; n < last; ++n) {
    target = n == 1 ? base : base + "-" + std::to_string(n);
    made = keep_as(state_path, target, regular);
    if (made || !fs::exists(fs::symlink_status(target)))
      break;
  }
  if (!made)
    return Error{made.error()};

  // A folder goes only when it is empty: what someone put in it is not ours to remove.
  kept = kept_files(state_path);
  std::error_code ignored;
  for (std::size_t i = 0; i + KEPT_REJECTED_STATES < kept.size(); ++i)
    fs::remove(kept[i], ignored);
  return target;
}

} // namespace lt
