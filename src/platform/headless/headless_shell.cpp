/*
 * Runs the headless shell on a JobQueue. run() calls the setup hook, runs queued jobs until
 * exit_requested stops the queue, then reports Exit and returns the code. Windows live in a map
 * keyed by label. close() marks a window closing and queues window_closed, which erases it and
 * asks to exit once none remain. A closing window is hidden from window() and make_native_panel,
 * yet it keeps its label in the map until the queued job runs.
 */
#include "platform/headless/headless_shell.hpp"

#include <cstdio>

#include "platform/headless/headless_panel.hpp"

namespace lt {

class HeadlessShell::HeadlessWindow final : public Window {
public:
  HeadlessWindow(HeadlessShell& shell, const WindowSettings& settings)
      : shell_(shell), label_(settings.label),
        size_{static_cast<std::uint32_t>(settings.width),
              static_cast<std::uint32_t>(settings.height)} {}

  const std::string& label() const override { return label_; }
  std::optional<double> scale_factor() const override { return 1.0; }
  std::optional<PhysicalSize> inner_size() const override { return size_; }
  std::optional<PhysicalPosition> outer_position() const override { return position_; }
  Status set_position(double x, double y) override {
    // The casts truncate toward zero: x = 12.7 stores 12.
    position_ = PhysicalPosition{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    return ok_status();
  }
  // No window manager reports moves back: a move is a move.
  Status move_by_user(double x, double y) override { return set_position(x, y); }
  Status close() override {
    // A second close before the queued job has run queues nothing more.
    if (closing_)
      return ok_status();
    closing_ = true;
    // Like a desktop shell, the window goes away after the caller's turn of the main thread.
    HeadlessShell* shell = &shell_;
    // The job keeps its own copy of the label, because window_closed erases the window that owns
    // label_.
    std::string label = label_;
    shell_.run_on_main([shell, label] { shell->window_closed(label); });
    return ok_status();
  }
  // There is no page to read it.
  Status emit(const std::string&, const nlohmann::json&) override { return ok_status(); }
  void* native_handle() override { return nullptr; }

  // window() and window_closed read this flag to tell a window that is going from one that is
  // open.
  bool closing() const { return closing_; }

private:
  HeadlessShell& shell_;
  std::string label_;
  PhysicalSize size_;
  PhysicalPosition position_;
  bool closing_ = false;
};

HeadlessShell::HeadlessShell(std::filesystem::path data_dir, std::filesystem::path resource_dir)
    : data_dir_(std::move(data_dir)), resource_dir_(std::move(resource_dir)) {}

HeadlessShell::~HeadlessShell() = default;

int HeadlessShell::run(ShellHooks hooks) {
  hooks_ = std::move(hooks);
  if (hooks_.setup) {
    // A failed setup closes the queue without running it. No queued job runs, no Exit event is
    // sent, and run returns 1.
    if (Status s = hooks_.setup(*this); !s.ok()) {
      std::fprintf(stderr, "Failed to setup app: %s\n", s.error().c_str());
      jobs_.close();
      return 1;
    }
  }
  // Blocks here, running jobs on this thread, until exit_requested calls jobs_.stop().
  jobs_.run_until_stopped();
  if (hooks_.run_event)
    hooks_.run_event(RunEvent{RunEvent::Kind::Exit, exit_code_});
  jobs_.close();
  // Answers 0 when no accepted exit request stored a code.
  return exit_code_.value_or(0);
}

bool HeadlessShell::run_on_main(std::function<void()> job) {
  return jobs_.push(std::move(job));
}

void HeadlessShell::exit_requested(std::optional<std::int32_t> code) {
  const RunEvent request{RunEvent::Kind::ExitRequested, code};
  // The hook may refuse the request. Answering false leaves the loop running and exit_code_
  // unchanged.
  if (hooks_.run_event && !hooks_.run_event(request))
    return;
  // A request without a code, such as the one sent when the last window closes, exits with 0.
  exit_code_ = code.value_or(0);
  jobs_.stop();
}

void HeadlessShell::request_exit(std::int32_t code) {
  exit_requested(code);
}

Result<Window*> HeadlessShell::create_window(const WindowSettings& settings) {
  // Labels stay unique even against a closing window that is still in the map.
  if (windows_.count(settings.label))
    return Error{"a window labelled \"" + settings.label + "\" already exists"};
  auto window = std::make_unique<HeadlessWindow>(*this, settings);
  Window* raw = window.get();
  windows_.emplace(settings.label, std::move(window));
  return raw;
}

Window* HeadlessShell::window(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->closing())
    return nullptr;
  return it->second.get();
}

void HeadlessShell::window_closed(const std::string& label) {
  auto it = windows_.find(label);
  // Erases only a window that is marked closing, so a stray call for an open window does nothing.
  if (it == windows_.end() || !it->second->closing())
    return;
  windows_.erase(it);
  // Like other shells, the last window going away asks to exit (without a code); the host's
  // run-event hook decides.
  if (windows_.empty())
    exit_requested(std::nullopt);
}

Result<std::filesystem::path> HeadlessShell::data_dir() {
  if (data_dir_.empty())
    return Error{"no data directory"};
  return data_dir_;
}

Result<std::filesystem::path> HeadlessShell::resource_dir() {
  if (resource_dir_.empty())
    return Error{"no resource directory"};
  return resource_dir_;
}

Result<std::unique_ptr<NativePanel>> HeadlessShell::make_native_panel(Window& window) {
  // Looking the label up again refuses a closing window, as well as a Window that is not the one
  // this shell holds under that label.
  if (this->window(window.label()) != &window)
    return Error{"the window \"" + window.label() + "\" is closed"};
  return std::unique_ptr<NativePanel>(std::make_unique<HeadlessPanel>());
}

} // namespace lt
