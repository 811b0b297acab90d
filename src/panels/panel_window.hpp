#pragma once
// The windows of the session panels: building one as a floating panel, closing it, fading it.
// Main thread only.
#include <string>

#include "domain/app_handle.hpp"
#include "domain/core.hpp"

namespace lt {

// The fade of a panel, in seconds.
inline constexpr double PANEL_FADE_SECONDS = 0.14;

// Panel settings passed to the native panel unchanged (see platform/native_panel.hpp).
inline constexpr std::int64_t PANEL_LEVEL = 4;
inline constexpr std::uint64_t PANEL_STYLE_MASK = 0x88; // resizable | non-activating
inline constexpr std::uint64_t PANEL_NONACTIVATING = 0x80;
inline constexpr std::uint64_t PANEL_COLLECTION_BEHAVIOR = 0x100; // stays on its desktop
inline constexpr std::uint64_t PANEL_AUTORESIZING_MASK = 18;      // width and height follow

// The window settings of a new panel with the stored panel size.
WindowSettings panel_window_settings(const std::string& label, double width, double height);

// Builds the panel window of `label`, turns it into a panel and registers it. False (after the
// build-failure line) when the window or its panel could not be made.
bool create_panel(const AppHandle& app, Core& core, const std::string& label);

// Closes the panel of a removed session: label maps, anchor, record, then the window.
void close_session_panel(const AppHandle& app, Core& core, const std::string& session_id);

// Fades the panel of `label` in (show) or out: the mouse flag first, then the alpha, animated
// unless the desktop asks for reduced motion. Nothing happens without a registered panel.
void fade_panel(const AppHandle& app, const std::string& label, bool show);

} // namespace lt
