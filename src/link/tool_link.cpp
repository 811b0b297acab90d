#include "link/tool_link.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "base/child_process.hpp"
#include "base/utf8.hpp"
#include "link/text_lines.hpp"

namespace fs = std::filesystem;

namespace lt {

namespace {

constexpr std::string_view ZSHRC_MARKER = "# lumatrellis";

enum class LinkOutcome { AlreadyThere, Created, Failed };

LinkOutcome make_link(const fs::path& source, const fs::path& link) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(link, ec);
  if (fs::is_symlink(st)) {
    const fs::path target = fs::read_symlink(link, ec);
    if (!ec && target == source)
      return LinkOutcome::AlreadyThere;
    fs::remove(link, ec); // a failure shows in the create below
  } else if (fs::exists(st)) {
    return LinkOutcome::Failed; // a file or folder of the user's: leave it alone
  }
  fs::create_symlink(source, link, ec);
  return ec ? LinkOutcome::Failed : LinkOutcome::Created;
}

bool login_path_has(const fs::path& folder) {
  const auto ran = run_to_end("/bin/zsh", {"-lc", "printf %s \"$PATH\""});
  if (!ran)
    return false;
  return utf8_lossy(ran->out).find(folder.string()) != std::string::npos;
}

// The start-up file's text; "" when it does not exist; none when it cannot be read or is not
// UTF-8 text (then we must not touch it).
std::optional<std::string> read_zshrc(const fs::path& file) {
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found)
    return std::string();
  if (ec)
    return std::nullopt;
  return read_utf8_file(file);
}

// Adds `block` at the end of `file`, creating it when missing. Appending writes exactly the
// bytes a rewrite of the old text plus the block would, but a failed or partial write can
// never cut off what the user already has in the file.
bool append_to_file(const fs::path& file, const std::string& block) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  const char* p = block.data();
  std::size_t left = block.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

} // namespace

std::optional<std::string> zshrc_with_path_block(const std::string& zshrc) {
  if (zshrc.find(ZSHRC_MARKER) != std::string::npos)
    return std::nullopt;
  return zshrc + "\n# lumatrellis\nexport PATH=\"$HOME/.local/bin:$PATH\"\n";
}

std::vector<std::string> link_trell_tool(const fs::path& copy, const fs::path& home) {
  std::vector<std::string> lines;
  std::error_code ec;
  if (!fs::is_directory(copy, ec))
    return lines;
  const fs::path source = copy / "bin" / "trell";
  if (!fs::is_regular_file(source, ec))
    return lines;
  const fs::path folder = home / ".local" / "bin";
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec))
    return lines;

  switch (make_link(source, folder / "trell")) {
  case LinkOutcome::AlreadyThere:
  case LinkOutcome::Failed:
    return lines;
  case LinkOutcome::Created:
    lines.push_back("`trell` liegt jetzt in " + folder.string());
    break;
  }

  if (login_path_has(folder))
    return lines;
  const fs::path zshrc_file = home / ".zshrc";
  const auto zshrc = read_zshrc(zshrc_file);
  if (!zshrc)
    return lines;
  const auto updated = zshrc_with_path_block(*zshrc);
  if (!updated)
    return lines;
  if (append_to_file(zshrc_file, updated->substr(zshrc->size()))) {
    lines.push_back("`~/.local/bin` in ~/.zshrc eingetragen");
  }
  return lines;
}

} // namespace lt
