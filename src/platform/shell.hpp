#pragma once
// The desktop web-view application shell, as the host sees it.
//
// Host code (domain/, link/, panels/, app/) talks to the desktop only through this header and the
// other headers of src/platform/. Implementations: platform/gtk (GTK3 + WebKitGTK on X11) and
// platform/fake (in memory, for tests and for the headless mode of the host).
//
// Threads: everything here runs on the shell's main thread unless a method says otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "platform/bounds.hpp"
#include "platform/native_panel.hpp"

namespace lt {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// What the host asks of a new web-view window. Everything not listed keeps the shell's default.
struct WindowSettings {
  std::string label;                 // unique among the shell's windows, e.g. "trell-1"
  std::string page = "index.html";   // path of an embedded asset, relative to the asset root
  std::string title;
  double width = 384, height = 480;  // inner size, logical points
  double min_width = 0, min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
  bool shadow = true;
  Rgba background{255, 255, 255, 255};
};

struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
};

// How the user holds a window with the pointer: the point where the primary button last went down
// on the window, as its offset from the window's outer top-left corner at that moment, and where
// the pointer is now, or where that button came up again once it did. Logical points, global
// screen coordinates.
struct PointerGrip {
  double grip_x = 0, grip_y = 0;
  double pointer_x = 0, pointer_y = 0;
};

// A window the shell made. Owned by the shell; valid until the shell reports it destroyed
// (after close()). Main thread only.
class Window {
public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual std::optional<double> scale_factor() const = 0;
  virtual std::optional<PhysicalSize> inner_size() const = 0;
  virtual std::optional<PhysicalPosition> outer_position() const = 0;
  // Moves the window's outer top-left corner to (x, y) logical points.
  virtual Status set_position(double x, double y) = 0;
  // The same move on behalf of the user (a drag of the window's title bar): the Moved events it
  // causes are reported as the user's.
  virtual Status move_by_user(double x, double y) = 0;
  // The window's last press of the primary button and the pointer since (see PointerGrip); none
  // before the first press or when the window system does not tell.
  virtual std::optional<PointerGrip> pointer_grip() const { return std::nullopt; }
  // Asks the window to close; the shell destroys it afterwards.
  virtual Status close() = 0;
  // Sends a named event with a JSON payload to this window's page only. Events sent before the
  // page has said it is ready are held and delivered in order once it is.
  virtual Status emit(const std::string& event, const nlohmann::json& payload) = 0;
  // The platform's native window object, for the panel code (platform/<backend>/ knows its type).
  virtual void* native_handle() = 0;
};

// Window events the shell reports to the host (main thread).
struct WindowEvent {
  enum class Kind { Resized, Moved, Other };
  Kind kind = Kind::Other;
  PhysicalSize size;         // Resized: the new inner size
  PhysicalPosition position; // Moved: the new outer position
  // Moved: the user moved the window (move_by_user, or the window manager's move while a pointer
  // button was held on the window). False for the host's own moves and for what the window
  // manager does by itself: framing the window, keeping it on screen.
  bool by_user = false;
};

// Run events the shell reports to the host (main thread).
//   ExitRequested  an exit was asked for; the host may refuse it
//   Exit           the loop has ended: the process ends with the code once the hook returns
//   DisplayLost    the desktop's display went away under the running loop: the shell cannot go
//                  on, and the process ends with `code` once the hook returns (no Exit follows)
struct RunEvent {
  enum class Kind { ExitRequested, Exit, DisplayLost, Other };
  Kind kind = Kind::Other;
  // ExitRequested: the requested code, when the request has one; Exit and DisplayLost: the
  // process's exit status.
  std::optional<std::int32_t> code;
};

// The shell's restart code: an exit request with it is always let through.
inline constexpr std::int32_t RESTART_EXIT_CODE = 2147483647;

// The answer to one page command: a JSON value, or an error text the page's invoke() rejects with.
using CommandAnswer = Result<nlohmann::json>;

class Shell;

// The hooks the host hands to the shell before it runs.
struct ShellHooks {
  // Called once on the main thread when the event loop starts, before anything else is handled.
  // An error ends the start: the shell prints "Failed to setup app: " + error and the process ends.
  std::function<Status(Shell&)> setup;
  // A page command (other than the shell's own "plugin:event|…" commands) from `caller`'s page.
  // Returns nullopt when the host does not know the name: the shell then answers with its own error.
  std::function<std::optional<CommandAnswer>(Window& caller, const std::string& name,
                                             const nlohmann::json& args)>
      command;
  std::function<void(Window&, const WindowEvent&)> window_event;
  // Returns false to refuse an ExitRequested event (ignored for the other kinds).
  std::function<bool(const RunEvent&)> run_event;
  // Optional: a window's page has said it is ready (its held events are out). For measurements.
  std::function<void(Window&)> page_ready;
};

class Shell {
public:
  virtual ~Shell() = default;

  // Runs the event loop on the calling (main) thread until an exit request is let through.
  // Returns the exit code of that request. Calls hooks.setup first.
  virtual int run(ShellHooks hooks) = 0;

  // Queues a job for the main thread. Any thread. Returns false when the event loop has ended
  // and the job was dropped unrun.
  virtual bool run_on_main(std::function<void()> job) = 0;

  // Asks the shell to exit with `code`. The request goes through hooks.run_event first.
  // Main thread (queue a job from other threads).
  virtual void request_exit(std::int32_t code) = 0;

  // Creates a web-view window. Main thread.
  virtual Result<Window*> create_window(const WindowSettings& settings) = 0;
  // The window with that label, or nullptr. Main thread.
  virtual Window* window(const std::string& label) = 0;

  // The application data directory (created by the host, not here).
  virtual Result<std::filesystem::path> data_dir() = 0;
  // The directory that holds the application's resources (for example the folder "plugin").
  virtual Result<std::filesystem::path> resource_dir() = 0;

  // No dock icon, no menu bar, no taskbar entry of the application itself.
  virtual void set_background_only() = 0;

  // The native panel side of one of this shell's windows (see native_panel.hpp). Main thread.
  virtual Result<std::unique_ptr<NativePanel>> make_native_panel(Window& window) = 0;

  // The work area (the screen less docks and panels of the desktop) of the monitor that holds the
  // point, or of the nearest monitor when none does; the monitor's whole area when the desktop
  // names no work area. Logical points. None when the shell knows no screens. Main thread.
  virtual std::optional<Bounds> work_area_at(double /*x*/, double /*y*/) { return std::nullopt; }
};

} // namespace lt
