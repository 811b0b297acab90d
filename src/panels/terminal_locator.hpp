#pragma once
// Places a session's panel on the terminal window its process runs in.
//
// The way there: the process table from /bin/ps, the session's tty, the walk up the process tree
// to the terminal application (process_table, terminal_windows), its windows from the window list,
// and when it has several, the one the application itself names (terminal_script). The panel's
// top-right corner goes 24 points inside the terminal's right edge and 52 below its top, moved by
// the offset the user gave the panel (the window-event handler keeps it in the label's
// TerminalAnchor), and kept whole on the work area of the monitor that holds that corner.
#include <cstdint>
#include <memory>
#include <string>

#include "domain/app_handle.hpp"
#include "panels/process_table.hpp"
#include "panels/terminal_script.hpp"
#include "panels/terminal_windows.hpp"
#include "platform/window_system.hpp"

namespace lt {

// Where the locator finds the system's programs and windows; tests put stand-ins here.
struct LocatorTools {
  std::string ps = PS_PROGRAM;
  std::string osascript = OSASCRIPT_PROGRAM;
  std::shared_ptr<WindowSystem> windows; // null: the installed window_system()
};

// Finds the terminal window of the session's process and moves the panel `label` onto it,
// keeping the user's offset; prints one diagnostic line either way. Nothing happens when the
// label has no window. Main thread only; blocks while /bin/ps and osascript run.
void place_at_terminal(const AppHandle& app, Core& core, const std::string& session_id,
                       const std::string& label);
void place_at_terminal(const AppHandle& app, Core& core, const std::string& session_id,
                       const std::string& label, const LocatorTools& tools);

// Where the panel's top-right corner goes on `terminal` when the user gave it no offset.
AnchorPoint terminal_anchor_point(const WindowInfo& terminal);

// A number rounded to the nearest whole number (a half to the even neighbour), without a decimal
// point, as the diagnostic lines print it.
std::string whole_number_text(double value);

// The diagnostic lines (without the "lumatrellis: " prefix that diag() adds).
std::string placement_line(const std::string& label, std::int32_t pid, const WindowInfo& terminal,
                           double panel_x, double panel_y);
std::string no_terminal_line(std::int32_t pid);

} // namespace lt
