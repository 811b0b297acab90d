#pragma once
// From a session's process to the terminal window it runs in: the walk up the process tree to
// the terminal application, that application's candidate windows, and the choice among them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/process_table.hpp"
#include "panels/terminal_script.hpp"
#include "platform/window_system.hpp"

namespace lt {

struct WindowInfo {
  double x = 0, y = 0, width = 0, height = 0;
  std::int32_t number = 0;
  bool on_screen = false;
};

// Shells and wrappers between a session's process and its terminal application; the walk
// passes over them (compared byte for byte).
inline constexpr std::array<std::string_view, 15> SKIPPED_PROCESS_NAMES = {
    "sh",    "bash", "zsh",  "dash", "ksh",    "fish", "env",   "nohup",
    "login", "node", "deno", "bun",  "claude", "tmux", "screen"};

bool is_skipped_process_name(std::string_view comm);

// The candidate windows of process `pid` from a fresh window list: its ordinary windows at least
// 200 × 100 points, the shown ones first, each group in list order. Empty when there is no list.
std::vector<WindowInfo> application_windows(WindowSystem& windows, std::int64_t pid);

struct TerminalApplication {
  std::int32_t pid = 0;
  std::string comm;
  std::vector<WindowInfo> candidates; // never empty
};

// Walks from `session_pid` up through its ancestors (eight steps at most), passing over the
// skipped names, to the first ancestor that has candidate windows.
std::optional<TerminalApplication>
walk_to_terminal(const ProcessTable& table, std::int32_t session_pid, WindowSystem& windows);

// The candidate nearest (by its top-left corner) to `origin`; the earlier one on a tie.
const WindowInfo& nearest_window(const std::vector<WindowInfo>& candidates, Point origin);

// The window of `app` that shows the session: the first candidate, unless there are several, the
// tty is a plain name of letters and digits and the application is one the host can ask through
// `osascript`; then the candidate nearest to the window origin it answers (the first candidate
// when it gives none).
WindowInfo choose_window(const TerminalApplication& app, const std::string& tty,
                         const std::string& osascript);

} // namespace lt
