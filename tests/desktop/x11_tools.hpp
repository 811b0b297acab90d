#pragma once
// Windows as the X tools see them, to check the host's own view of windows against, and a wait
// for what the window manager does in its own time.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "../e2e/desktop_fixture.hpp"

namespace lt::test {

// A window's frame in screen pixels: the client's absolute corner and size (xwininfo) widened
// by the window manager's frame extents (_NET_FRAME_EXTENTS; none for an undecorated window).
struct Frame {
  long x = 0, y = 0, width = 0, height = 0;
  long left = 0, right = 0, top = 0, bottom = 0; // the extents
};

inline long xwininfo_value(const std::string& info, const std::string& key) {
  auto at = info.find(key + ":");
  return at == std::string::npos ? 0 : std::strtol(info.c_str() + at + key.size() + 1, nullptr, 10);
}

inline std::optional<Frame> frame_of(const std::string& window_id) {
  std::string info = run_tool({"xwininfo", "-id", window_id});
  if (info.empty())
    return std::nullopt;
  Frame f;
  std::string extents = run_tool({"xprop", "-id", window_id, "_NET_FRAME_EXTENTS"});
  if (auto eq = extents.find('='); eq != std::string::npos) {
    std::string numbers = extents.substr(eq + 1);
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    std::istringstream(numbers) >> f.left >> f.right >> f.top >> f.bottom;
  }
  f.x = xwininfo_value(info, "Absolute upper-left X") - f.left;
  f.y = xwininfo_value(info, "Absolute upper-left Y") - f.top;
  f.width = xwininfo_value(info, "Width") + f.left + f.right;
  f.height = xwininfo_value(info, "Height") + f.top + f.bottom;
  return f;
}

// The panel's (or any window's) top-right corner relative to the top-right corner of `terminal`,
// both frames.
inline std::optional<std::pair<long, long>> corner_offset(const std::string& terminal,
                                                          const std::string& panel) {
  auto t = frame_of(terminal);
  auto p = frame_of(panel);
  if (!t || !p)
    return std::nullopt;
  return std::make_pair((p->x + p->width) - (t->x + t->width), p->y - t->y);
}

// The first shown window of process `pid` (empty when it has none).
inline std::string visible_window_of(pid_t pid) {
  std::string ids = run_tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
  return ids.substr(0, ids.find('\n'));
}

// Polls `probe` until it holds or `limit` has passed; answers whether it held.
inline bool eventually(const std::function<bool()>& probe,
                       std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    if (probe())
      return true;
  return probe();
}

} // namespace lt::test
