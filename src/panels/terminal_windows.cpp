/*
 * Finds the terminal window a session's process runs in. walk_to_terminal climbs parent links in
 * the process table, passing over shell and wrapper names, until an ancestor owns windows that
 * application_windows accepts. choose_window then picks one of that ancestor's candidates, asking
 * a script through osascript for a window origin only when a choice is needed. Each step of the
 * walk reads a fresh window list, so one walk can list windows up to eight times.
 */
#include "panels/terminal_windows.hpp"

#include <algorithm>
#include <limits>

namespace lt {
namespace {

// Smaller windows are palettes, sheets and the like, not the terminal a session works in.
constexpr double MIN_TERMINAL_WIDTH = 200;
constexpr double MIN_TERMINAL_HEIGHT = 100;
// Each parent hop costs one step, skipped names included, so a long wrapper chain ends with
// nullopt after eight.
constexpr int WALK_STEP_LIMIT = 8;

// Holds for the empty string too, since all_of is vacuously true, so choose_window tests emptiness
// on its own.
bool is_ascii_alnum(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

} // namespace

bool is_skipped_process_name(std::string_view comm) {
  return std::find(SKIPPED_PROCESS_NAMES.begin(), SKIPPED_PROCESS_NAMES.end(), comm) !=
         SKIPPED_PROCESS_NAMES.end();
}

std::vector<WindowInfo> application_windows(WindowSystem& windows, std::int64_t pid) {
  auto list = windows.list_windows();
  if (!list)
    return {};
  std::vector<WindowInfo> shown, hidden;
  for (const WindowListEntry& entry : *list) {
    if (!entry.owner_pid || *entry.owner_pid != pid)
      continue;
    if (!entry.layer || *entry.layer != NORMAL_WINDOW_LAYER)
      continue;
    if (!entry.bounds)
      continue;
    const Bounds& b = *entry.bounds;
    if (b.width < MIN_TERMINAL_WIDTH || b.height < MIN_TERMINAL_HEIGHT)
      continue;
    // The number stays 0 when the entry has none, and a missing on_screen counts as hidden.
    WindowInfo info{b.x, b.y, b.width, b.height, 0, entry.on_screen.value_or(false)};
    // Going through uint32 keeps the low 32 bits of the number before it is stored as int32.
    if (entry.number)
      info.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(*entry.number));
    (info.on_screen ? shown : hidden).push_back(info);
  }
  // Hidden windows follow the shown ones, so the fallback to the first candidate prefers a window
  // on screen.
  shown.insert(shown.end(), hidden.begin(), hidden.end());
  return shown;
}

std::optional<TerminalApplication>
walk_to_terminal(const ProcessTable& table, std::int32_t session_pid, WindowSystem& windows) {
  std::int32_t current = session_pid;
  for (int step = 0; step < WALK_STEP_LIMIT; ++step) {
    auto self = table.find(current);
    if (self == table.end())
      return std::nullopt;
    current = self->second.ppid;
    if (current < 2)
      return std::nullopt; // the kernel or the init process: no terminal above
    auto parent = table.find(current);
    if (parent == table.end())
      return std::nullopt;
    if (is_skipped_process_name(parent->second.comm))
      continue;
    auto candidates = application_windows(windows, current);
    if (!candidates.empty())
      return TerminalApplication{current, parent->second.comm, std::move(candidates)};
  }
  return std::nullopt;
}

const WindowInfo& nearest_window(const std::vector<WindowInfo>& candidates, Point origin) {
  // candidates must not be empty; when every distance is NaN the first candidate is returned.
  const WindowInfo* best = &candidates.front();
  double best_distance = std::numeric_limits<double>::max();
  for (const WindowInfo& candidate : candidates) {
    double dx = candidate.x - origin.x;
    double dy = candidate.y - origin.y;
    // The squared distance is enough for comparing: a corner at (10,20) with origin (13,24) gives
    // 9+16=25.
    double distance = dx * dx + dy * dy;
    if (distance < best_distance) { // NaN never compares less
      best = &candidate;
      best_distance = distance;
    }
  }
  return *best;
}

WindowInfo choose_window(const TerminalApplication& app, const std::string& tty,
                         const std::string& osascript) {
  const WindowInfo& first = app.candidates.front();
  // With one candidate there is nothing to choose, and the tty must be a plain name before it goes
  // into a script.
  if (app.candidates.size() < 2 || tty.empty() || !is_ascii_alnum(tty))
    return first;
  auto script = terminal_script(app.comm, tty);
  if (!script)
    return first;
  auto origin = ask_window_origin(osascript, *script);
  if (!origin)
    return first;
  return nearest_window(app.candidates, *origin);
}

} // namespace lt
