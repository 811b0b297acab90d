#pragma once
// The arrow-key listener: while the pointer is over a shown panel, the four arrow keys go to that
// panel's page as "trell://key" instead of to the focused window. Every other key, and every
// arrow key while the pointer is elsewhere, stays with the focused window.
//
// The key source (platform/key_source.hpp) does the desktop's part: it follows the pointer,
// takes the arrow keys while wants_keys says so, and reports each press to on_key_event.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "domain/app_handle.hpp"
#include "domain/panel_records.hpp"
#include "platform/key_source.hpp"

namespace lt {

struct KeyName {
  std::uint64_t code;
  std::string_view name;
};

// The four handled keys, searched in this order.
inline constexpr std::array<KeyName, 4> KEY_NAMES = {{
    {KEY_CODE_LEFT, "left"},
    {KEY_CODE_RIGHT, "right"},
    {KEY_CODE_DOWN, "down"},
    {KEY_CODE_UP, "up"},
}};

// The name of a handled key; none for every other code.
std::optional<std::string_view> key_name(std::uint64_t code);

// The label of the first record, in the map's own order, that takes the keys at the point
// (record_takes_keys: shown, its page drawn, and holding the point); none when no record does.
std::optional<std::string> panel_at(PanelMap& panels, PointerPosition pointer);

// What the key callback works with: the application handle and the listener's share of panels.
struct TapContext {
  AppHandle app;
  std::shared_ptr<PanelMap> panels;
};

// One key press. Answers true when the key is swallowed: it is one of KEY_NAMES and the pointer
// is over a shown panel with its page drawn. The event goes to that panel's page on the main
// thread; a window that is gone by then, or whose page is lost or loading again, gets nothing,
// and the key stays swallowed all the same.
bool on_key_event(const TapContext& tap, std::uint64_t code,
                  std::optional<PointerPosition> pointer);

// Sends "trell://key" with the key's name (a JSON string) to the window's page. Main thread.
Status emit_key_event(Window& window, std::string_view name);

// The listener thread's body. Opens the source; when that fails it says so and returns with
// keys_ready still false. Otherwise it sets keys_ready, has every panel told (one broadcast of
// the page state), says that the arrow keys are on, and runs the source, which normally never
// returns.
void run_key_listener(const AppHandle& app, std::shared_ptr<PanelMap> panels,
                      std::shared_ptr<std::atomic<bool>> keys_ready,
                      std::shared_ptr<KeySource> source);

} // namespace lt
