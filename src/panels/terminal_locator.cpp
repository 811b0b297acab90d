/*
 * Places a session's panel relative to its terminal window and writes one diagnostic line about
 * the outcome. place_at_terminal looks up the session's pid, and find_terminal_window reads the
 * process table, finds the tty and the terminal application, and picks its window. The anchor
 * point taken from that window, shifted by the user's offset stored in the label's TerminalAnchor,
 * gives the panel's spot, fitted to the monitor's work area. The anchor and the terminal window
 * number go into Core::anchors under its lock, where the session watcher reads the number, and the
 * final geometry goes into the panel records.
 */
#include "panels/terminal_locator.hpp"

#include <cmath>
#include <cstdio>

#include "base/diag.hpp"
#include "domain/panel_size.hpp"
#include "panels/screen_fit.hpp"

namespace lt {
namespace {

// The panel sits inside the terminal's right edge and below its title bar.
constexpr double ANCHOR_RIGHT_INSET = 24;
constexpr double TITLE_BAR_HEIGHT = 28;
constexpr double ANCHOR_TOP_GAP = 24;

// 0 when the session is no longer listed; that pid then appears in the diagnostic line.
std::int32_t session_pid(Core& core, const std::string& session_id) {
  auto sessions = core.sessions.lock();
  auto it = sessions->find(session_id);
  return it == sessions->end() ? 0 : it->second.pid;
}

// None when ps gave no table or no terminal application is found up the tree. The tty, which may
// be empty, goes to choose_window to pick among the application's windows.
std::optional<WindowInfo> find_terminal_window(std::int32_t pid, const LocatorTools& tools) {
  ProcessTable table = read_process_table(tools.ps);
  std::string tty = find_session_tty(table, pid);
  if (table.empty())
    return std::nullopt;
  std::shared_ptr<WindowSystem> windows = tools.windows ? tools.windows : window_system();
  auto app = walk_to_terminal(table, pid, *windows);
  if (!app)
    return std::nullopt;
  return choose_window(*app, tty, tools.osascript);
}

} // namespace

// Example: a terminal at x 100, y 50 with width 800 gives the anchor (876, 102).
AnchorPoint terminal_anchor_point(const WindowInfo& terminal) {
  return AnchorPoint{terminal.x + terminal.width - ANCHOR_RIGHT_INSET,
                     terminal.y + TITLE_BAR_HEIGHT + ANCHOR_TOP_GAP};
}

// Example: 2.5 prints "2", 3.5 prints "4", and -0.4 prints "-0".
std::string whole_number_text(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  // printf rounds the exact binary value to the nearest, ties to even.
  char buffer[400];
  // 400 bytes hold the largest finite double written out in full (309 digits) plus sign and
  // terminator.
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

std::string placement_line(const std::string& label, std::int32_t pid, const WindowInfo& terminal,
                           double panel_x, double panel_y) {
  return label + " (Prozess " + std::to_string(pid) + ") → Terminal " +
         whole_number_text(terminal.x) + "," + whole_number_text(terminal.y) + " " +
         whole_number_text(terminal.width) + "×" + whole_number_text(terminal.height) +
         " → Fenster " + whole_number_text(panel_x) + "," + whole_number_text(panel_y);
}

std::string no_terminal_line(std::int32_t pid) {
  return "kein Terminal-Fenster zu Prozess " + std::to_string(pid) + " gefunden";
}

void place_at_terminal(const AppHandle& app, Core& core, const std::string& session_id,
                       const std::string& label) {
  place_at_terminal(app, core, session_id, label, LocatorTools{});
}

void place_at_terminal(const AppHandle& app, Core& core, const std::string& session_id,
                       const std::string& label, const LocatorTools& tools) {
  Window* window = app.shell().window(label);
  if (!window)
    return;
  std::int32_t pid = session_pid(core, session_id);

  std::optional<WindowInfo> terminal = find_terminal_window(pid, tools);
  if (!terminal) {
    // Returns before touching Core::anchors, so an earlier anchor and window number stay as they
    // were.
    diag(no_terminal_line(pid));
    return;
  }

  AnchorPoint anchor = terminal_anchor_point(*terminal);
  double dx = 0, dy = 0;
  {
    auto anchors = core.anchors.lock();
    // operator[] creates the label's entry on its first placement. The offset is copied out so the
    // lock is released before any window call.
    TerminalAnchor& entry = (*anchors)[label];
    entry.anchor = anchor;
    entry.window = terminal->number;
    dx = entry.dx;
    dy = entry.dy;
  }

  // The panel size is the inner size divided by the scale factor, for example 640 at scale 2 gives
  // 320. The defaults are used when either value is unavailable.
  double width = DEFAULT_PANEL_WIDTH, height = DEFAULT_PANEL_HEIGHT;
  auto inner = window->inner_size();
  auto scale = window->scale_factor();
  if (inner && scale) {
    width = inner->width / *scale;
    height = inner->height / *scale;
  }

  // The user's spot for the panel, kept on the work area of the terminal's monitor: the offset
  // stays as the user set it, so the panel returns there once the terminal leaves the edge.
  Bounds panel{(anchor.x - width) + dx, anchor.y + dy, width, height};
  // The panel's right edge sits at anchor.x + dx, so with no offset its top-right corner is the
  // anchor. Without a work area at that point the spot is used unfitted.
  if (auto area = app.shell().work_area_at(anchor.x, anchor.y))
    panel = fit_inside(panel, *area);
  double x = panel.x;
  double y = panel.y;
  diag(placement_line(label, pid, *terminal, x, y));
  (void)window->set_position(x, y); // a refused move still records where the panel belongs
  set_panel_geometry(*core.panels, label, x, y, width, height);
}

} // namespace lt
