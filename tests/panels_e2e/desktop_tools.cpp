/*
 * Runs the X tools and ImageMagick through run_tool and parses the text they print into window
 * ids, geometry and numbers. xprop prints window ids in hex, and decimal turns them into decimal
 * strings like those xdotool prints, so ids from different tools compare equal. The image helpers
 * work on a path that screenshot answers, cropped to rectangles given as Geometry.
 * web_processes_of reads /proc directly instead of calling a tool.
 */
#include "desktop_tools.hpp"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../e2e/desktop_fixture.hpp"

namespace lt::test {

namespace {

std::string decimal(const std::string& hex_or_dec) {
  try {
    // Base 0 lets stoul read "0x10" as hex and "16" as decimal, both giving "16"; text it cannot
    // parse, or a value out of range, answers "".
    return std::to_string(std::stoul(hex_or_dec, nullptr, 0));
  } catch (...) {
    return "";
  }
}

} // namespace

std::vector<std::string> windows_named(const std::string& name) {
  // The anchors make xdotool's regular-expression search match the whole name, not a window whose
  // name merely contains it.
  std::istringstream in(run_tool({"xdotool", "search", "--name", "^" + name + "$"}));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      out.push_back(line);
  return out;
}

std::string shown_window_named(const std::string& name) {
  std::string shown;
  // Uses eventually's default limit; on timeout shown is still "".
  eventually([&] {
    for (const auto& w : windows_named(name)) {
      auto g = geometry(w);
      if (g && g->viewable) {
        shown = w;
        return true;
      }
    }
    return false;
  });
  return shown;
}

std::string window_with_role(const std::string& name, const std::string& role) {
  // xprop prints string values in quotes, so matching the quoted role skips roles that only
  // contain `role`.
  for (const auto& w : windows_named(name))
    if (property(w, "WM_WINDOW_ROLE").find("\"" + role + "\"") != std::string::npos)
      return w;
  return "";
}

std::string property(const std::string& window, const std::string& name) {
  std::string out = run_tool({"xprop", "-id", window, name});
  // xprop reports a missing property or unknown atom as text in its normal output, not as an
  // error, so those messages are mapped to "".
  if (out.find("not found") != std::string::npos || out.find("no such atom") != std::string::npos)
    return "";
  return out;
}

std::optional<Geometry> geometry(const std::string& window) {
  std::istringstream in(run_tool({"xwininfo", "-id", window}));
  Geometry g;
  bool any = false;
  for (std::string line; std::getline(in, line);) {
    // A key may sit anywhere in the line, e.g. "  Width: 640" sets width to 640; if no line holds
    // any key (say, for a bad id), the result is nullopt.
    auto value = [&](const char* key, int& out) {
      auto at = line.find(key);
      if (at == std::string::npos)
        return;
      out = std::atoi(line.c_str() + at + std::string(key).size());
      any = true;
    };
    value("Absolute upper-left X:", g.x);
    value("Absolute upper-left Y:", g.y);
    value("Width:", g.width);
    value("Height:", g.height);
    if (line.find("Map State: IsViewable") != std::string::npos)
      g.viewable = true;
  }
  if (!any)
    return std::nullopt;
  return g;
}

Geometry field_of(const Geometry& panel) {
  // Example: a 500x700 panel gives min(468, 572) = 468, rounded down to a multiple of 8 = 464, so
  // x moves by 18 and y by 32 + 70 = 102; tiny panels clamp to 0.
  const int field = std::max(0, std::min(panel.width - 32, panel.height - 128) / 8 * 8);
  Geometry out = panel;
  out.x = panel.x + (panel.width - field) / 2;
  out.y = panel.y + 32 + (panel.height - 96 - field) / 2;
  out.width = out.height = field;
  return out;
}

std::string active_window() {
  std::string out = run_tool({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
  auto at = out.find("# ");
  if (at == std::string::npos)
    return "0";
  // The id follows "# " and ends at a comma or newline; without either, substr simply takes the
  // rest.
  return decimal(out.substr(at + 2, out.find_first_of(",\n", at) - at - 2));
}

std::vector<std::string> stacking() {
  std::string out = run_tool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  std::vector<std::string> ids;
  auto at = out.find("# ");
  if (at == std::string::npos)
    return ids;
  std::istringstream in(out.substr(at + 2));
  // Ids are separated by ", " with a trailing newline, so each is trimmed before conversion.
  for (std::string id; std::getline(in, id, ',');) {
    while (!id.empty() && (id.front() == ' '))
      id.erase(0, 1);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
      id.pop_back();
    if (!id.empty())
      ids.push_back(decimal(id));
  }
  return ids;
}

std::string screenshot(const std::string& name) {
  std::filesystem::path dir = LT_ARTIFACTS_DIR;
  std::error_code ec;
  // The error_code overload keeps a failure from throwing; a failed capture then shows up as ""
  // through the exists check.
  std::filesystem::create_directories(dir, ec);
  std::string path = (dir / (name + ".png")).string();
  run_tool({"import", "-window", "root", path});
  return std::filesystem::exists(path) ? path : "";
}

namespace {

std::string crop_of(const Geometry& area) {
  // ImageMagick's WxH+X+Y form, e.g. 64x64+10+20.
  return std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
         std::to_string(area.x) + "+" + std::to_string(area.y);
}

} // namespace

std::string pixel_at(const std::string& png, int x, int y) {
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  return run_tool({"convert", png, "-format", "%[pixel:p{" + at + "}]", "info:"});
}

int colours_in(const std::string& png, const Geometry& area) {
  return std::atoi(
      run_tool({"convert", png, "-crop", crop_of(area), "-format", "%k", "info:"}).c_str());
}

double brightness_of(const std::string& png, const Geometry& area) {
  const std::string out = run_tool({"convert", png, "-crop", crop_of(area), "-colorspace", "Gray",
                                    "-format", "%[fx:mean]", "info:"});
  return out.empty() ? -1 : std::strtod(out.c_str(), nullptr);
}

long pixels_apart(const std::string& png_a, const Geometry& area_a, const std::string& png_b,
                  const Geometry& area_b) {
  // The comparison needs two images of the same size.
  if (png_a.empty() || png_b.empty() || area_a.width != area_b.width ||
      area_a.height != area_b.height)
    return -1;
  // A shade is 1/255 of a channel; 3 % lets a few shades pass and still sees every glyph or tile.
  const std::string out =
      run_tool({"convert",       "(",       png_a,      "-crop",   crop_of(area_a),
                "+repage",       ")",       "(",        png_b,     "-crop",
                crop_of(area_b), "+repage", ")",        "-metric", "AE",
                "-fuzz",         "3%",      "-compare", "-format", "%[distortion]",
                "info:"});
  if (out.empty())
    return -1;
  // Large counts come in exponent notation ("1.2e+06").
  return static_cast<long>(std::strtod(out.c_str(), nullptr));
}

std::vector<pid_t> web_processes_of(pid_t host) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only numeric entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The kernel truncates the command name to 15 characters, and the last ')' is taken because
    // the name itself may contain one; state and parent id follow it.
    const auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos)
      continue;
    char state = 0;
    int ppid = 0;
    // Zombies have ended but are not yet reaped, so they are left out.
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == host &&
        state != 'Z')
      found.push_back(std::stoi(name));
  }
  return found;
}

} // namespace lt::test
