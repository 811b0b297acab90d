#pragma once
// The desktop shell over GTK3 + WebKitGTK (X11). Host code sees only the Shell interface; this
// header tells main how to build it and what it needs from the generated configuration.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace lt {

// One asset as the shell serves it under the application's own scheme.
struct PageAsset {
  std::string bytes;
  std::string content_type;
  std::optional<std::string> csp; // sent as Content-Security-Policy when set (HTML assets)
};

// What the shell needs from the generated configuration to serve the page and guard its own
// commands.
struct PageSource {
  // Asset path ("/index.html", "/assets/…") to the asset, or nullopt for an unknown path.
  std::function<std::optional<PageAsset>(const std::string& path)> asset;
  // Whether the page of window `label` may run the shell's own `command` ("plugin:event|listen");
  // `local` tells that the page is the application's own.
  std::function<bool(const std::string& command, const std::string& label, bool local)> allows;
};

// Opens the display and prepares the shell. No window and no web process exist until the first
// create_window. Fails (with the reason) when there is no X11 display to open.
Result<std::unique_ptr<Shell>> make_gtk_shell(PageSource page);

// The GTK windows and web views the shell made in this process that GObject has not finalized
// yet. A closed window's pair is finalized soon after it closed (on the main loop's next turns):
// a count that keeps growing means closed panels are kept alive.
struct LiveNativeWindows {
  int windows = 0;
  int views = 0;
};
LiveNativeWindows live_native_windows();

} // namespace lt
