// Program entry: make the standard streams safe to use, then start the host (app/app.cpp).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "app/app.hpp"
#include "base/app_dirs.hpp"
#include "config/page_source.hpp"
#include "platform/headless/headless_shell.hpp"
#include "platform/gtk_shell.hpp"

namespace {

// A closed standard stream would hand its number to the next file the host opens, and a stray
// diagnostic would then land in "state.json" or a socket.
void open_closed_std_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// The shell of a host without a desktop (LUMATRELLIS_HEADLESS=1): hooks and the store work, no
// panel is shown, and nothing is kept once it is over.
lt::Result<std::unique_ptr<lt::Shell>> make_headless_shell() {
  lt::Result<std::filesystem::path> data = lt::app_data_dir();
  if (!data)
    return lt::Error{data.error()};
  lt::Result<std::filesystem::path> exe = lt::executable_dir();
  return std::unique_ptr<lt::Shell>(
      std::make_unique<lt::HeadlessShell>(*data, exe ? *exe : std::filesystem::path()));
}

lt::Result<std::unique_ptr<lt::Shell>>
make_shell(std::shared_ptr<const lt::ApplicationConfig> config) {
  const char* headless = std::getenv("LUMATRELLIS_HEADLESS");
  if (headless && std::strcmp(headless, "1") == 0)
    return make_headless_shell();
  // `config` lives until the process ends: run() keeps its reference.
  return lt::make_gtk_shell(lt::page_source(*config));
}

} // namespace

int main() {
  open_closed_std_streams();
  std::signal(SIGPIPE, SIG_IGN);
  lt::run(make_shell);
}
