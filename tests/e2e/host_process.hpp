#pragma once
// The host binary as a whole-program test sees it: started in a fresh temporary HOME (with its
// XDG directories inside), watched through its "port" file and standard error, talked to over
// HTTP, and stopped or waited for.
//
//   lt::test::HostProcess host;                  // headless: no display, no windows
//   ASSERT_NE(host.wait_for_port(), 0);
//   auto r = host.post("/arm", R"({"session":"s1"})");
//   EXPECT_EQ(r.status, 200);
//   EXPECT_EQ(host.wait_exit(), 0);              // after the host chose to quit
//
// Everything lives in the temporary directory, which is removed with the object, so tests can
// run twice at once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "../http_client.hpp"

namespace lt::test {

struct HostOptions {
  // Runs the host on its headless shell (LUMATRELLIS_HEADLESS=1, no DISPLAY).
  bool headless = true;
  // Extra environment variables, set after the defaults (so they can override HOME, DISPLAY...).
  std::vector<std::pair<std::string, std::string>> env;
  // Environment variables the host must not have at all (removed after `env` is applied).
  std::vector<std::string> unset;
  // Use this directory as HOME instead of a fresh one (it is not removed afterwards).
  std::optional<std::filesystem::path> home;
  // Starts the host through this command: its words, then the host's path (for example nsenter
  // into a mount namespace, see private_tmpfs.hpp).
  std::vector<std::string> launcher;
  // Where the test sees the host's "/" (for example /proc/<pid>/root of a process in the host's
  // mount namespace); data_dir() and the port file are read through it. Empty: the test's own "/".
  std::filesystem::path view_root;
  // The host program; empty: the one this build made.
  std::filesystem::path binary;
};

class HostProcess {
public:
  explicit HostProcess(HostOptions options = {});
  ~HostProcess(); // kills the host if it still runs and removes the temporary HOME
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_; }
  // $XDG_DATA_HOME/de.quintabrook.lumatrellis: "state.json", "port", "always" (as the host sees
  // them, through HostOptions::view_root).
  std::filesystem::path data_dir() const;

  // Waits for the file "port" and answers the port in it; 0 when it did not appear in time or
  // the host ended first.
  std::uint16_t wait_for_port(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The port read by wait_for_port (0 before).
  std::uint16_t port() const { return port_; }

  // One request on a fresh connection with the Host header a hook sends.
  HttpResponse request(const std::string& method, const std::string& target,
                       const std::string& body = {},
                       const std::vector<std::string>& extra_headers = {}) const;
  HttpResponse post(const std::string& target, const std::string& body = {}) const {
    return request("POST", target, body);
  }

  // Waits for the host to end: its exit status, or 128 + signal; none on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool running();
  // SIGTERM, then SIGKILL when it does not end within 10 seconds (a sanitizer build's host
  // reports leaks as it ends, after WebKit's processes).
  void stop();

  // Everything the host wrote to standard error so far.
  std::string stderr_text() const;
  // What a sanitizer reported on standard error, from its first report on; empty when none did
  // (always empty in a build without sanitizers).
  std::string sanitizer_report() const;
  // The GLib, GTK or GDK warnings and criticals on standard error, one line each; empty when
  // there were none. Any of them is a fault of the host: when the object goes, it hands them to
  // `glib_warnings_seen`.
  std::string glib_warnings() const;
  // Set by the test programs (host_warnings.cpp) to fail the running test; a bench leaves it.
  static void (*glib_warnings_seen)(const std::string& warnings);
  // Waits until standard error holds `text`; false on time-out.
  bool wait_for_stderr(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
  std::filesystem::path temp_root_; // the logs, and HOME unless given; removed in the destructor
  std::filesystem::path home_;
  std::filesystem::path view_root_;
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  std::uint16_t port_ = 0;
};

// Reads a whole file; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

} // namespace lt::test
