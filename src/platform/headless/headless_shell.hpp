#pragma once
// The shell of a host without a desktop (LUMATRELLIS_HEADLESS=1): a main-thread job queue and
// windows that exist only as their label, size and position. Nothing is shown and nothing is kept
// once it is over: events sent to a page are dropped, a closed window is freed on the next turn
// of the main thread, and a window's panel holds only its current settings. Its memory therefore
// stays the same however long the host runs.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/job_queue.hpp"
#include "platform/shell.hpp"

namespace lt {

class HeadlessShell final : public Shell {
public:
  // data_dir() and resource_dir() answer these paths; an empty path makes them fail.
  HeadlessShell(std::filesystem::path data_dir, std::filesystem::path resource_dir);
  ~HeadlessShell() override;

  int run(ShellHooks hooks) override;
  bool run_on_main(std::function<void()> job) override;
  void request_exit(std::int32_t code) override;
  Result<Window*> create_window(const WindowSettings& settings) override;
  Window* window(const std::string& label) override;
  Result<std::filesystem::path> data_dir() override;
  Result<std::filesystem::path> resource_dir() override;
  void set_background_only() override {}
  Result<std::unique_ptr<NativePanel>> make_native_panel(Window& window) override;

  // How many windows are open (the headless host's own figures).
  std::size_t window_count() const { return windows_.size(); }

  class HeadlessWindow;

private:
  void exit_requested(std::optional<std::int32_t> code);
  void window_closed(const std::string& label);

  std::filesystem::path data_dir_, resource_dir_;
  ShellHooks hooks_;
  std::map<std::string, std::unique_ptr<HeadlessWindow>> windows_;
  std::optional<std::int32_t> exit_code_;
  JobQueue jobs_;
};

} // namespace lt
