#pragma once
// A private X display for one test process: Xvfb on a display number of its own (-displayfd),
// a window manager (openbox) and, on request, a compositing manager (xcompmgr) so that window
// opacity shows on screen. DISPLAY is set for the process while the display lives.
#include <sys/types.h>

#include <string>
#include <vector>

namespace lt::test {

struct DisplayOptions {
  int width = 1280, height = 800;
  bool window_manager = true;
  bool compositor = false;
};

class DesktopDisplay {
public:
  explicit DesktopDisplay(DisplayOptions options = {});
  ~DesktopDisplay();
  DesktopDisplay(const DesktopDisplay&) = delete;
  DesktopDisplay& operator=(const DesktopDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& error() const { return error_; }
  // ":N"
  const std::string& name() const { return name_; }
  // Ends the X server under its clients, as a user's logout does.
  void end_server();

private:
  std::string start_xvfb(const DisplayOptions& options);
  pid_t xvfb_ = -1, wm_ = -1, compositor_ = -1;
  std::string name_, error_, old_display_;
  bool had_display_ = false;
};

// Runs a program with the test's environment, waits, and answers its standard output
// (empty on failure). For xprop, xdotool, xwininfo.
std::string run_tool(const std::vector<std::string>& argv);

// Spawns a program in the background; answers its pid or -1.
pid_t spawn(const std::vector<std::string>& argv, bool quiet = true);

// Ends a spawned process (SIGTERM, then SIGKILL after a while) and reaps it.
void stop(pid_t pid);

// A program spawned in the background that is ended with the object.
class Spawned {
public:
  explicit Spawned(const std::vector<std::string>& argv, bool quiet = true)
      : pid_(spawn(argv, quiet)) {}
  ~Spawned() { stop(pid_); }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  // -1 when it could not be started.
  pid_t pid() const { return pid_; }

private:
  pid_t pid_;
};

} // namespace lt::test
