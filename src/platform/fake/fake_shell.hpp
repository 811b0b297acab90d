#pragma once
// An in-memory Shell for tests and for the headless host.
//
// FakeShell runs a real main-thread job queue: run() calls hooks.setup and then runs queued jobs
// until an exit request is let through. run_on_main() works from any thread and returns false
// once the loop has ended. Tests that do not call run() can drain the queue themselves with
// run_pending() on the test's thread, which then counts as the main thread.
//
// FakeWindow records what the host did to it (emitted events, positions, close) and answers
// scale factor, inner size and outer position from scripted values; set a value to std::nullopt
// (or an error text) to make the call fail.
//
//   lt::FakeShell shell(temp_dir);
//   lt::AppHandle app(shell);
//   shell.set_hooks(lt::make_shell_hooks(app));   // or shell.run(hooks) on a thread of its own
//   auto* w = shell.fake_window("trell-1");        // after the host created it
//   EXPECT_EQ(w->emitted().size(), 1u);
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/job_queue.hpp"
#include "platform/fake/fake_panel.hpp"
#include "platform/move_origin.hpp"
#include "platform/shell.hpp"

namespace lt {

struct EmittedEvent {
  std::string event;
  nlohmann::json payload;
};

class FakeShell;

class FakeWindow final : public Window {
public:
  FakeWindow(FakeShell& shell, WindowSettings settings);

  // --- Window ---
  const std::string& label() const override { return settings_.label; }
  std::optional<double> scale_factor() const override { return scale_; }
  std::optional<PhysicalSize> inner_size() const override { return inner_size_; }
  std::optional<PhysicalPosition> outer_position() const override { return outer_position_; }
  Status set_position(double x, double y) override;
  Status move_by_user(double x, double y) override;
  std::optional<PointerGrip> pointer_grip() const override { return grip_; }
  Status close() override;
  Status emit(const std::string& event, const nlohmann::json& payload) override;
  void* native_handle() override { return nullptr; }

  // --- scripting (nullopt makes the call fail) ---
  void set_scale_factor(std::optional<double> v) { scale_ = v; }
  void set_inner_size(std::optional<PhysicalSize> v) { inner_size_ = v; }
  void set_outer_position(std::optional<PhysicalPosition> v) { outer_position_ = v; }
  // How the user holds the window with the pointer (none: the window system does not tell).
  void set_pointer_grip(std::optional<PointerGrip> v) { grip_ = v; }
  // A non-empty text makes set_position / emit fail with it.
  void fail_set_position(std::string error) { set_position_error_ = std::move(error); }
  void fail_emit(std::string error) { emit_error_ = std::move(error); }
  // The window system reports the window at `position` (a pointer button held on it or not): the
  // window takes the position and the host gets a Moved event whose by_user says whose move it
  // was, as a real shell tells it from the moves asked for before.
  void report_move(PhysicalPosition position, bool button_held = false);
  // The window manager takes the pointer for a move of the user (see move_origin.hpp).
  void grab_pointer() { origin_.pointer_grabbed(); }

  // --- what happened ---
  const WindowSettings& settings() const { return settings_; }
  const std::vector<EmittedEvent>& emitted() const { return emitted_; }
  void clear_emitted() { emitted_.clear(); }
  // Positions asked for with set_position, in logical points, in order.
  const std::vector<std::pair<double, double>>& positions() const { return positions_; }
  bool closed() const { return closed_; }

private:
  FakeShell& shell_;
  WindowSettings settings_;
  std::optional<double> scale_ = 1.0;
  std::optional<PhysicalSize> inner_size_;
  std::optional<PhysicalPosition> outer_position_ = PhysicalPosition{0, 0};
  std::optional<PointerGrip> grip_;
  std::string set_position_error_, emit_error_;
  std::vector<EmittedEvent> emitted_;
  std::vector<std::pair<double, double>> positions_;
  bool closed_ = false;
  MoveOrigin origin_;
};

class FakeShell final : public Shell {
public:
  // data_dir() and resource_dir() answer these paths; an empty path makes them fail.
  explicit FakeShell(std::filesystem::path data_dir = {}, std::filesystem::path resource_dir = {});
  ~FakeShell() override;

  // --- Shell ---
  int run(ShellHooks hooks) override;
  bool run_on_main(std::function<void()> job) override;
  void request_exit(std::int32_t code) override;
  Result<Window*> create_window(const WindowSettings& settings) override;
  Window* window(const std::string& label) override;
  Result<std::filesystem::path> data_dir() override;
  Result<std::filesystem::path> resource_dir() override;
  void set_background_only() override { background_only_ = true; }
  Result<std::unique_ptr<NativePanel>> make_native_panel(Window& window) override;
  std::optional<Bounds> work_area_at(double x, double y) override;

  // --- for tests that drive the shell without run() ---
  void set_hooks(ShellHooks hooks) { hooks_ = std::move(hooks); }
  // Runs queued jobs (also those they queue) on the calling thread until the queue is empty.
  // Returns how many ran.
  std::size_t run_pending();
  // Delivers a window event / a page command to the host's hooks, as the real shell would.
  void send_window_event(const std::string& label, const WindowEvent& event);
  std::optional<CommandAnswer> send_command(const std::string& label, const std::string& name,
                                            const nlohmann::json& args);
  // Asks to exit without a code, as a shell does when its last window closes.
  void request_exit_without_code();
  // The display goes away, as a real shell reports it on the main thread: the hooks get
  // DisplayLost with status 1 and the loop ends without an Exit event (a real shell ends the
  // process there). Not while run() runs on another thread.
  void lose_display();

  // --- scripting and inspection ---
  void fail_create_window(std::string error) { create_error_ = std::move(error); }
  // The work areas of the monitors, one per monitor; none (the default): no screens known.
  void set_work_areas(std::vector<Bounds> areas) { work_areas_ = std::move(areas); }
  FakeWindow* fake_window(const std::string& label); // open windows only
  std::vector<std::string> window_labels() const;    // open windows, sorted
  bool background_only() const { return background_only_; }
  bool loop_ended() const;
  std::optional<std::int32_t> exit_code() const { return exit_code_; }
  // Native panels: a non-empty text makes make_native_panel fail with it; each new panel starts
  // from panel_template; panel_state answers the state of the last panel made for a label.
  void fail_native_panel(std::string error) { panel_error_ = std::move(error); }
  FakePanel::State panel_template;
  std::shared_ptr<FakePanel::State> panel_state(const std::string& label) const;
  // Every run event the hooks were given, in order.
  const std::vector<RunEvent>& run_events() const { return run_events_; }

private:
  friend class FakeWindow;
  bool pass_exit_request(std::optional<std::int32_t> code);

  std::filesystem::path data_dir_, resource_dir_;
  ShellHooks hooks_;
  bool background_only_ = false;
  std::string create_error_;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
  std::vector<std::unique_ptr<FakeWindow>> closed_windows_; // kept so stale pointers stay valid
  std::vector<RunEvent> run_events_;
  std::optional<std::int32_t> exit_code_;
  std::string panel_error_;
  std::map<std::string, std::shared_ptr<FakePanel::State>> panel_states_;
  std::vector<Bounds> work_areas_;

  JobQueue jobs_;
};

} // namespace lt
