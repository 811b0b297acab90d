#pragma once
// Window geometry as the X tools report it, to check the host's own view of windows against.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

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

} // namespace lt::test
