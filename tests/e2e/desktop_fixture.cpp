/*
 * Starts a private X server for desktop tests and points this process at it: the constructor
 * launches Xvfb, which reports its display number through a pipe, then sets DISPLAY and optionally
 * starts openbox and xcompmgr against that server. The free helpers start, stop and capture the
 * output of child programs, and each child inherits the current environment, so DISPLAY must be
 * set before openbox and the tools run. end_server stops only Xvfb, which lets a test take the
 * display away mid-run. The destructor stops the compositor, window manager and server, then
 * restores the caller's DISPLAY.
 */
#include "desktop_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// Passed to posix_spawnp so children see the DISPLAY and accessibility variables that setenv
// changed.
extern char** environ;

namespace lt::test {

namespace {

// The pointers borrow from the strings in argv, so argv must outlive the result; the trailing
// nullptr ends the list as exec requires.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv)
    out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

bool wm_running() {
  // openbox sets _NET_SUPPORTING_WM_CHECK on the root window once it manages the screen.
  return run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
         std::string::npos;
}

// Whether `window` is among the window manager's clients (_NET_CLIENT_LIST).
bool managed(xcb_connection_t* conn, xcb_window_t root, xcb_atom_t client_list,
             xcb_window_t window) {
  // Reads up to 4096 32-bit window ids; a null reply or a non-32-bit format counts as not found.
  auto* reply = xcb_get_property_reply(
      conn, xcb_get_property(conn, 0, root, client_list, XCB_ATOM_WINDOW, 0, 4096), nullptr);
  bool found = false;
  if (reply && reply->format == 32) {
    auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, so dividing by 4 gives the number of window ids.
    const int count = xcb_get_property_value_length(reply) / 4;
    found = std::find(ids, ids + count, window) != ids + count;
  }
  std::free(reply);
  return found;
}

// openbox names itself on the root window before it takes windows in: a window mapped in that
// moment stays unmapped for good (its map request is lost). It is ready once it has framed a
// window of ours; the probe is mapped again while it is not taken, then destroyed, and the wait
// lasts until openbox has let go of it, so that no test sees it.
bool wm_takes_windows() {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    return false;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  const char* name = "_NET_CLIENT_LIST";
  auto* atom = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  // If interning fails the atom is NONE, managed never returns true, and the loop below runs to
  // its deadline.
  const xcb_atom_t client_list = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  const xcb_window_t probe = xcb_generate_id(conn);
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  bool taken = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Each round maps the probe again and then checks ten times at 20 ms, so a map request that
  // openbox lost is retried every 200 ms, for at most 20 s.
  while (!taken && std::chrono::steady_clock::now() < deadline) {
    xcb_map_window(conn, probe);
    xcb_flush(conn);
    for (int i = 0; i < 10 && !taken; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      taken = managed(conn, screen->root, client_list, probe);
    }
  }
  xcb_destroy_window(conn, probe);
  xcb_flush(conn);
  // Shares the same deadline, so the wait for release only gets the time left after the probe was
  // taken.
  while (taken && managed(conn, screen->root, client_list, probe) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  xcb_disconnect(conn);
  return taken;
}

} // namespace

// With quiet set, stdout and stderr go to /dev/null. Returns -1 if the program cannot be started.
pid_t spawn(const std::vector<std::string>& argv, bool quiet) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  auto args = c_args(argv);
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Sends SIGTERM and polls up to 100 times at 20 ms (2 s) before SIGKILL. The child is always
// reaped, and a pid of -1 or 0 is ignored.
void stop(pid_t pid) {
  if (pid <= 0)
    return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Returns the program's stdout only when it exits with status 0; any failure gives an empty
// string, and stderr is discarded.
std::string run_tool(const std::vector<std::string>& argv) {
  int fds[2];
  // Both ends are close-on-exec, so the child gets only the copy duplicated onto descriptor 1.
  if (pipe2(fds, O_CLOEXEC) != 0)
    return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  auto args = c_args(argv);
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or read would never see end of file.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    // The output is drained before waitpid, so a child writing more than the pipe holds cannot
    // block forever.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
      out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      out.clear();
  }
  close(fds[0]);
  return out;
}

DesktopDisplay::DesktopDisplay(DisplayOptions options) {
  if (const char* d = std::getenv("DISPLAY")) {
    had_display_ = true;
    old_display_ = d;
  }
  // On failure start_xvfb has already set error_, and name_ stays empty.
  std::string name = start_xvfb(options);
  if (name.empty())
    return;
  // Set before openbox and xcompmgr are spawned so they connect to the new server.
  setenv("DISPLAY", name.c_str(), 1);
  // Keep GTK and WebKit away from a session bus and accessibility of the host machine.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  if (options.window_manager) {
    wm_ = spawn({"openbox", "--sm-disable"});
    // Waits up to 250 × 20 ms = 5 s for openbox to claim the screen.
    for (int i = 0; i < 250 && !wm_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!wm_running()) {
      error_ = "openbox did not start";
      return;
    }
    if (!wm_takes_windows()) {
      error_ = "openbox did not take a window";
      return;
    }
  }
  if (options.compositor) {
    compositor_ = spawn({"xcompmgr", "-n"});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // Assigned last, so any failed step above leaves name_ empty.
  name_ = name;
}

std::string DesktopDisplay::start_xvfb(const DisplayOptions& options) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return {};
  }
  // The write end must survive exec in Xvfb: dup it to a fixed descriptor without CLOEXEC.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // -displayfd 3 makes Xvfb choose a free display and write its number, followed by a newline, to
  // descriptor 3.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  std::vector<std::string> argv{"Xvfb",     "-displayfd", "3",         "-screen",
                                "0",        screen,       "-nolisten", "tcp",
                                "-noreset", "+extension", "Composite"};
  auto args = c_args(argv);
  const int rc = posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy closed, read returns 0 if Xvfb exits without reporting.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    xvfb_ = -1;
    error_ = "Xvfb could not be started";
    return {};
  }
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Reads one byte at a time until a newline, end of file or 15 s; for example, "99\n" gives
  // ":99".
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&pfd, 1, 100) <= 0)
      continue;
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n')
      break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not report its display";
    return {};
  }
  return ":" + number;
}

void DesktopDisplay::end_server() {
  // Setting xvfb_ to -1 keeps the destructor from signalling the same pid again.
  stop(xvfb_);
  xvfb_ = -1;
}

// Stops the programs in reverse order of their start, so the clients go before their server.
DesktopDisplay::~DesktopDisplay() {
  stop(compositor_);
  stop(wm_);
  stop(xvfb_);
  if (had_display_)
    setenv("DISPLAY", old_display_.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

} // namespace lt::test
