/*
 * Builds session panels from ordinary shell windows, closes them when their session is removed,
 * and fades them in and out. create_panel makes the window at the stored size, converts it into a
 * native panel, registers a PanelHandle and starts following whether its page has drawn, which the
 * panel records keep for the arrow keys. close_session_panel clears the label maps, the anchor and
 * the record before it hands the window back and closes it. fade_panel sets the mouse flag first
 * and then the alpha.
 */
#include "panels/panel_window.hpp"

#include "base/diag.hpp"
#include "domain/panel_records.hpp"
#include "domain/store.hpp"
#include "panels/panel_handle.hpp"

namespace lt {

namespace {

void build_failure(const std::string& label, const std::string& error) {
  diag("Fenster " + label + " ließ sich nicht bauen: " + error);
}

// The panel's record follows whether its page has drawn, which the arrow keys ask (a panel held
// invisible for its page takes none). The watcher ends when the panel turns back into a window.
void follow_page_drawn(Core& core, const std::string& label, NativePanel& native) {
  // The current state is recorded before watching starts, so a page that drew before the watcher
  // existed is not missed.
  set_panel_drawn(*core.panels, label, native.page_drawn());
  native.watch_page_drawn(
      [panels = core.panels, label](bool drawn) { set_panel_drawn(*panels, label, drawn); });
}

} // namespace

WindowSettings panel_window_settings(const std::string& label, double width, double height) {
  WindowSettings s;
  s.label = label;
  s.page = "index.html";
  s.title = "lumatrellis";
  s.width = width;
  s.height = height;
  s.min_width = 280;
  s.min_height = 400;
  s.resizable = true;
  s.decorations = false;
  s.visible = false;
  s.focused = false;
  s.shadow = true;
  s.background = Rgba{10, 10, 10, 255};
  return s;
}

bool create_panel(const AppHandle& app, Core& core, const std::string& label) {
  // The snapshot supplies the stored panel width and height.
  const Persisted snapshot = store_snapshot(core);
  Result<Window*> window =
      app.shell().create_window(panel_window_settings(label, snapshot.width, snapshot.height));
  if (!window) {
    build_failure(label, window.error());
    return false;
  }
  Result<std::unique_ptr<NativePanel>> native = app.shell().make_native_panel(**window);
  if (!native) {
    build_failure(label, "Failed to get NSWindow: " + native.error());
    return false;
  }
  NativePanel& panel = **native;
  panel.convert();
  apply_panel_option(panel, "can_become_main_window", false);
  apply_panel_option(panel, "is_floating_panel", true);
  apply_panel_option(panel, "becomes_key_only_if_needed", true);
  // A failure here means the panel has no content view, and the process stops, as with the
  // handle's content-view checks.
  if (!panel.set_subviews_autoresizing_mask(PANEL_AUTORESIZING_MASK))
    fatal_check("panel " + label + " has no content view");

  auto handle = std::make_shared<PanelHandle>(app, label, std::move(*native));
  // Registered before the remaining settings, so the handle can be found under its label from the
  // moment it exists.
  app.panels().put(label, handle);
  handle->panel_set_level(PANEL_LEVEL);
  handle->panel_set_style_mask(PANEL_STYLE_MASK);
  handle->panel_set_collection_behavior(PANEL_COLLECTION_BEHAVIOR);
  handle->panel_set_hides_on_deactivate(false);
  handle->panel_set_works_when_modal(true);
  follow_page_drawn(core, label, handle->panel_native());

  // Checked after all settings are applied. A style mask without the non-activating bit, or a
  // panel that can still become key, may take focus; this is only logged, and the panel stays.
  if (!(handle->panel_native().style_mask() & PANEL_NONACTIVATING) ||
      handle->panel_can_become_key())
    diag(label + " nimmt womöglich den Fokus — Panel-Einstellungen greifen nicht");
  return true;
}

void close_session_panel(const AppHandle& app, Core& core, const std::string& session_id) {
  std::string label;
  {
    // The label is copied and its entry erased under this lock, which is released before the other
    // maps are locked, so this function never holds two locks at once.
    auto labels = core.label_by_session.lock();
    auto it = labels->find(session_id);
    // No entry: the session never had a panel update, so it has nothing to close.
    if (it == labels->end())
      return;
    label = it->second;
    labels->erase(it);
  }
  core.session_by_label.lock()->erase(label);
  core.anchors.lock()->erase(label);
  remove_panel_record(*core.panels, label);

  // When the registered handle turns back into a window, that window is closed. Otherwise the
  // shell's window under the label is closed directly, for example when no handle is registered.
  if (auto handle = app.panels().get(label)) {
    if (Window* window = handle->panel_to_window()) {
      (void)window->close();
      return;
    }
  }
  if (Window* window = app.shell().window(label))
    (void)window->close();
}

void fade_panel(const AppHandle& app, const std::string& label, bool show) {
  auto handle = app.panels().get(label);
  if (!handle)
    return;
  const double target = show ? 1.0 : 0.0;
  // A faded-out panel lets clicks through to the window below; a shown one takes them.
  handle->panel_set_ignores_mouse(!show);
  NativePanel& native = handle->panel_native();
  // With reduced motion, the alpha jumps straight to its target.
  if (native.reduce_motion()) {
    handle->panel_set_alpha(target);
    return;
  }
  // A failed animation falls back to setting the alpha directly, so the panel ends at its target
  // either way.
  if (!native.animate_alpha(target, PANEL_FADE_SECONDS))
    handle->panel_set_alpha(target);
}

} // namespace lt
