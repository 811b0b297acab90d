#pragma once
// Runs the real GTK shell in the test process on a private display, with a small probe page
// that reports what it sees through the page command "report".
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/desktop_fixture.hpp"
#include "platform/gtk_shell.hpp"

namespace lt::test {

// The probe page: a module script (allowed by the policy) plus an inline script that the policy
// must block. It subscribes to "trell://game" and "trell://state", tries a few commands, reports
// "loaded" with what it found, says it is ready and reports "ready", and (unless `says_drawn` is
// false) says it has drawn two animation frames later. Every event it receives is reported as
// "event".
PageSource probe_page(bool says_drawn = true);

WindowSettings probe_window(const std::string& label);

struct Report {
  std::string label;
  std::string kind;
  nlohmann::json data;
};

class ShellHarness {
public:
  explicit ShellHarness(PageSource page = probe_page(), DisplayOptions display = {});
  bool ok() const { return shell_ != nullptr; }
  const std::string& error() const { return error_; }
  Shell& shell() { return *shell_; }

  // Extra host commands besides "report" and "echo".
  std::function<std::optional<CommandAnswer>(Window&, const std::string&, const nlohmann::json&)>
      command;
  std::function<void(Window&, const WindowEvent&)> window_event;
  std::function<bool(const RunEvent&)> run_event;
  // Called on the main thread for every report of a page.
  std::function<void(const Report&)> on_report;

  // Runs the loop: `start` runs in the setup hook. Ends when finish() is called or after the
  // time-out (a test failure). Answers the shell's exit code. The time-out is generous: on a
  // busy machine starting three pages took longer than 20 s.
  int run(std::function<void(Shell&)> start, int timeout_ms = 60000);
  void finish(int code = 0);
  // Checks `done` on the main loop every `every_ms` and finishes the run once it answers true. A
  // check still waiting when the run ends is taken off the loop.
  void finish_when(std::function<bool()> done, unsigned every_ms = 50);
  // Finishes the run `ms` from now: time for a page to show something it must not.
  void finish_after(unsigned ms) {
    finish_when([] { return true; }, ms);
  }

  std::vector<Report> reports;
  std::vector<Report> reports_of(const std::string& label, const std::string& kind) const;

private:
  DesktopDisplay display_;
  std::unique_ptr<Shell> shell_;
  std::string error_;
  bool finishing_ = false;
  std::function<bool()> finish_check_;
  unsigned finish_timer_ = 0; // the GLib source of finish_when, 0 when none waits
};

} // namespace lt::test
