#include "panels/key_listener.hpp"

#include <nlohmann/json.hpp>

#include "base/diag.hpp"
#include "domain/page_state.hpp"

namespace lt {

std::optional<std::string_view> key_name(std::uint64_t code) {
  for (const KeyName& key : KEY_NAMES)
    if (key.code == code)
      return key.name;
  return std::nullopt;
}

std::optional<std::string> panel_at(PanelMap& panels, PointerPosition pointer) {
  auto map = panels.lock();
  for (const auto& [label, record] : *map)
    if (record_takes_keys(record, pointer.x, pointer.y))
      return label;
  return std::nullopt;
}

bool on_key_event(const TapContext& tap, std::uint64_t code,
                  std::optional<PointerPosition> pointer) {
  std::optional<std::string_view> name = key_name(code);
  if (!name || !pointer)
    return false;
  std::optional<std::string> label = panel_at(*tap.panels, *pointer);
  if (!label)
    return false;
  // Windows are looked up and sent to on the main thread only; the key is ours either way. A page
  // lost since the press gets nothing: the window would hold the key for the page loaded anew,
  // which would make a move its player never saw.
  Shell* shell = &tap.app.shell();
  (void)shell->run_on_main(
      [shell, panels = tap.panels, label = std::move(*label), name = std::string(*name)] {
        if (!panel_drawn(*panels, label))
          return;
        if (Window* window = shell->window(label))
          (void)emit_key_event(*window, name);
      });
  return true;
}

Status emit_key_event(Window& window, std::string_view name) {
  return window.emit("trell://key", nlohmann::json(std::string(name)));
}

void run_key_listener(const AppHandle& app, std::shared_ptr<PanelMap> panels,
                      std::shared_ptr<std::atomic<bool>> keys_ready,
                      std::shared_ptr<KeySource> source) {
  if (Status opened = source->open(); !opened) {
    diag("Der Tastenlauscher ließ sich nicht anlegen — es bleibt beim Wischen.");
    return;
  }
  TapContext tap{app, panels};
  KeyHooks hooks;
  hooks.wants_keys = [panels](PointerPosition pointer) {
    return panel_at(*panels, pointer).has_value();
  };
  hooks.key_down = [tap](std::uint64_t code, std::optional<PointerPosition> pointer) {
    return on_key_event(tap, code, pointer);
  };
  // A panel shown, hidden, moved or closed under a pointer that stays put changes where the keys
  // belong just as a moving pointer does.
  panels->on_change([source] { source->refresh(); });

  keys_ready->store(true);
  (void)app.shell().run_on_main(broadcast_state_task(app));
  diag("Pfeiltasten sind an, solange der Zeiger über dem Fenster steht.");
  source->run(std::move(hooks));
}

} // namespace lt
