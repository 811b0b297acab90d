/*
 * Implements the in-memory shell and its windows. FakeShell::run calls setup and then drains the
 * job queue until an exit request gets through, then reports Exit to the hooks. Every exit request
 * first goes to run_event, which can refuse it by returning false. Windows are kept in a map by
 * label. close() only flags the window and queues a main-thread job that retires it and, when none
 * remain, asks to exit without a code. A FakeWindow scales logical positions by its scripted
 * factor, and it tells its MoveOrigin of each move so that a reported move can be marked as the
 * user's or not.
 */
#include "platform/fake/fake_shell.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace lt {

FakeWindow::FakeWindow(FakeShell& shell, WindowSettings settings)
    : shell_(shell), settings_(std::move(settings)) {
  // The inner size starts from the settings' width and height cast to whole pixels.
  inner_size_ = PhysicalSize{static_cast<std::uint32_t>(settings_.width),
                             static_cast<std::uint32_t>(settings_.height)};
}

Status FakeWindow::set_position(double x, double y) {
  if (!set_position_error_.empty())
    return Error{set_position_error_};
  // Tells origin_ this move was asked for by the host; report_move consults origin_ later when it
  // sets by_user.
  origin_.host_move();
  positions_.emplace_back(x, y);
  // A missing scale counts as 1: x=100.7 at scale 2 becomes 201 after truncation.
  double scale = scale_.value_or(1.0);
  outer_position_ =
      PhysicalPosition{static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale)};
  return ok_status();
}

Status FakeWindow::move_by_user(double x, double y) {
  if (!set_position_error_.empty())
    return Error{set_position_error_};
  // Unlike set_position, this tells origin_ of a move by the user, with its physical position.
  positions_.emplace_back(x, y);
  double scale = scale_.value_or(1.0);
  origin_.user_move(PhysicalPosition{static_cast<std::int32_t>(std::lround(x) * scale),
                                     static_cast<std::int32_t>(std::lround(y) * scale)});
  outer_position_ =
      PhysicalPosition{static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale)};
  return ok_status();
}

void FakeWindow::report_move(PhysicalPosition position, bool button_held) {
  outer_position_ = position;
  WindowEvent event{WindowEvent::Kind::Moved, {}, position};
  // by_user comes from origin_, given the moves recorded before and whether a button is held.
  event.by_user = origin_.moved(position, button_held);
  // The event reaches the hooks only while the window is still open and a window_event hook is
  // set.
  shell_.send_window_event(settings_.label, event);
}

Status FakeWindow::close() {
  // A second close is a no-op and queues nothing more.
  if (closed_)
    return ok_status();
  closed_ = true;
  // Like a real shell, the window goes away after the call returns, on the main thread.
  std::string label = settings_.label;
  FakeShell* shell = &shell_;
  // When it runs, the job looks the window up again by label and does nothing if it is gone or not
  // flagged closed.
  shell_.run_on_main([shell, label] {
    auto it = shell->windows_.find(label);
    if (it == shell->windows_.end() || !it->second->closed())
      return;
    // Retired windows are kept alive, so pointers to them handed out earlier still point at valid
    // objects.
    shell->closed_windows_.push_back(std::move(it->second));
    shell->windows_.erase(it);
    if (shell->windows_.empty())
      shell->request_exit_without_code();
  });
  return ok_status();
}

Status FakeWindow::emit(const std::string& event, const nlohmann::json& payload) {
  if (!emit_error_.empty())
    return Error{emit_error_};
  emitted_.push_back({event, payload});
  return ok_status();
}

FakeShell::FakeShell(std::filesystem::path data_dir, std::filesystem::path resource_dir)
    : data_dir_(std::move(data_dir)), resource_dir_(std::move(resource_dir)) {}

FakeShell::~FakeShell() = default;

int FakeShell::run(ShellHooks hooks) {
  hooks_ = std::move(hooks);
  if (hooks_.setup) {
    Status s = hooks_.setup(*this);
    // A failed setup prints the error, closes the queue and returns 1, and no Exit event is
    // recorded.
    if (!s.ok()) {
      std::cerr << "Failed to setup app: " << s.error() << std::endl;
      jobs_.close();
      return 1;
    }
  }
  jobs_.run_until_stopped();
  RunEvent exit{RunEvent::Kind::Exit, exit_code_};
  run_events_.push_back(exit);
  if (hooks_.run_event)
    hooks_.run_event(exit);
  jobs_.close();
  return *exit_code_;
}

bool FakeShell::run_on_main(std::function<void()> job) {
  return jobs_.push(std::move(job));
}

std::size_t FakeShell::run_pending() {
  return jobs_.run_pending();
}

bool FakeShell::pass_exit_request(std::optional<std::int32_t> code) {
  RunEvent request{RunEvent::Kind::ExitRequested, code};
  run_events_.push_back(request);
  // Without a run_event hook every request goes through; a refused request is only recorded.
  bool let_through = hooks_.run_event ? hooks_.run_event(request) : true;
  if (let_through) {
    // A request without a code exits with 0.
    exit_code_ = code.value_or(0);
    jobs_.stop();
  }
  return let_through;
}

void FakeShell::request_exit(std::int32_t code) {
  pass_exit_request(code);
}

void FakeShell::request_exit_without_code() {
  pass_exit_request(std::nullopt);
}

void FakeShell::lose_display() {
  RunEvent lost{RunEvent::Kind::DisplayLost, 1};
  run_events_.push_back(lost);
  if (hooks_.run_event)
    hooks_.run_event(lost);
  exit_code_ = 1;
  // The queue is closed rather than stopped, so loop_ended() answers true from here and run()
  // sends no Exit event.
  jobs_.close();
}

bool FakeShell::loop_ended() const {
  return jobs_.closed();
}

Result<Window*> FakeShell::create_window(const WindowSettings& settings) {
  if (!create_error_.empty())
    return Error{create_error_};
  // A window that is closed but not yet removed by its queued job still holds its label, so
  // reusing it fails.
  if (windows_.count(settings.label))
    return Error{"a window with the label " + settings.label + " already exists"};
  auto w = std::make_unique<FakeWindow>(*this, settings);
  Window* raw = w.get();
  windows_.emplace(settings.label, std::move(w));
  return raw;
}

Window* FakeShell::window(const std::string& label) {
  return fake_window(label);
}

FakeWindow* FakeShell::fake_window(const std::string& label) {
  auto it = windows_.find(label);
  // Windows flagged closed but not yet removed are already hidden from lookups.
  if (it == windows_.end() || it->second->closed())
    return nullptr;
  return it->second.get();
}

std::vector<std::string> FakeShell::window_labels() const {
  std::vector<std::string> labels;
  // The map is ordered by label, so the labels come out sorted.
  for (const auto& [label, w] : windows_)
    if (!w->closed())
      labels.push_back(label);
  return labels;
}

Result<std::filesystem::path> FakeShell::data_dir() {
  if (data_dir_.empty())
    return Error{"no data directory"};
  return data_dir_;
}

Result<std::filesystem::path> FakeShell::resource_dir() {
  if (resource_dir_.empty())
    return Error{"no resource directory"};
  return resource_dir_;
}

void FakeShell::send_window_event(const std::string& label, const WindowEvent& event) {
  FakeWindow* w = fake_window(label);
  if (w && hooks_.window_event)
    hooks_.window_event(*w, event);
}

std::optional<CommandAnswer> FakeShell::send_command(const std::string& label,
                                                     const std::string& name,
                                                     const nlohmann::json& args) {
  FakeWindow* w = fake_window(label);
  if (!w || !hooks_.command)
    return std::nullopt;
  return hooks_.command(*w, name, args);
}

Result<std::unique_ptr<NativePanel>> FakeShell::make_native_panel(Window& window) {
  if (!panel_error_.empty())
    return Error{panel_error_};
  // Each panel gets its own copy of panel_template; a second panel for a label replaces the
  // recorded state, while the first panel keeps its own.
  auto state = std::make_shared<FakePanel::State>(panel_template);
  panel_states_[window.label()] = state;
  return std::unique_ptr<NativePanel>(std::make_unique<FakePanel>(state));
}

std::shared_ptr<FakePanel::State> FakeShell::panel_state(const std::string& label) const {
  auto it = panel_states_.find(label);
  return it == panel_states_.end() ? nullptr : it->second;
}

std::optional<Bounds> FakeShell::work_area_at(double x, double y) {
  if (work_areas_.empty())
    return std::nullopt;
  // The area that holds the point, else the nearest one.
  const Bounds* best = &work_areas_.front();
  // -1 marks that no area has been measured yet; real distances are never negative.
  double best_distance = -1;
  for (const Bounds& area : work_areas_) {
    // The gap to the rectangle: for an area at x 0 and width 100, x=130 gives
    // dx=max(-130,0,30)=30. A point inside or on an edge gives 0, and on a tie the earlier area
    // wins.
    double dx = std::max({area.x - x, 0.0, x - (area.x + area.width)});
    double dy = std::max({area.y - y, 0.0, y - (area.y + area.height)});
    double distance = dx * dx + dy * dy;
    if (best_distance < 0 || distance < best_distance) {
      best = &area;
      best_distance = distance;
    }
  }
  return *best;
}

} // namespace lt
