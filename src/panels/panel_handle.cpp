/*
 * Wraps one native panel under a label and forwards nearly every panel operation to it as a single
 * call. The handle keeps plain pointers to the shell and to the application's panel registry,
 * which holds the handle itself. panel_to_window takes the handle out of that registry, detaches
 * the delegate and the page-drawn watcher, and gives the window its ordinary behaviour back.
 * set_panel_delegate swaps event handlers while remembering the window's own delegate, so that
 * clearing can put it back. Several operations stop the process through fatal_check when the panel
 * has no content view.
 */
#include "panels/panel_handle.hpp"

#include "base/diag.hpp"

namespace lt {

// The native panel is owned from here on; label_ is the key under which both the registry and the
// shell find this panel.
PanelHandle::PanelHandle(const AppHandle& app, std::string label,
                         std::unique_ptr<NativePanel> panel)
    : shell_(&app.shell()), registry_(&app.panels()), label_(std::move(label)),
      panel_(std::move(panel)) {}

void PanelHandle::panel_show() {
  panel_->order_front_regardless();
}
void PanelHandle::panel_hide() {
  panel_->order_out();
}

Window* PanelHandle::panel_to_window() {
  // Only the handle still in the registry may turn the window back: a second call finds none.
  const auto self = registry_->take(label_); // keeps this handle alive to the end
  if (!self)
    return nullptr;
  // The saved delegate goes back and the page-drawn watcher stops, so callbacks installed for the
  // panel no longer reach the restored window.
  set_panel_delegate(nullptr);
  panel_->watch_page_drawn(nullptr);
  panel_set_released_when_closed(true);
  panel_->restore_window();
  // Looked up by label after restoring, so the caller gets the shell's window, or nullptr when the
  // shell has none under that label.
  return shell_->window(label_);
}

std::any PanelHandle::panel_as_any() {
  // Requires an owning shared_ptr to this handle to exist already, as make_shared in create_panel
  // provides; without one, shared_from_this throws std::bad_weak_ptr.
  return std::any(shared_from_this());
}

void PanelHandle::set_panel_delegate(std::shared_ptr<PanelEventHandler> handler) {
  // A call made while another is still running, for instance from inside panel_->set_delegate,
  // stops the process.
  if (handler_in_use_)
    fatal_check("panel event handler used while in use");
  handler_in_use_ = true;
  if (handler) {
    // The window's own delegate is captured only before the first handler and only once. Example:
    // installing A saves the original D, installing B replaces A and leaves D untouched, and
    // clearing restores D. A window without a delegate saves nothing.
    if (!event_handler_ && !delegate_saved_) {
      if (auto current = panel_->delegate()) {
        saved_delegate_ = std::move(current);
        delegate_saved_ = true;
      }
    }
    event_handler_ = handler;
    panel_->set_delegate(std::move(handler));
  } else if (delegate_saved_) {
    event_handler_.reset();
    panel_->set_delegate(saved_delegate_);
  }
  handler_in_use_ = false;
}

bool PanelHandle::panel_is_visible() {
  return panel_->is_visible();
}
bool PanelHandle::panel_is_floating() {
  return panel_->is_floating();
}
bool PanelHandle::panel_becomes_key_only_if_needed() {
  return panel_->becomes_key_only_if_needed();
}
bool PanelHandle::panel_can_become_key() {
  return panel_->can_become_key();
}
bool PanelHandle::panel_can_become_main() {
  return panel_->can_become_main();
}
bool PanelHandle::panel_hides_on_deactivate() {
  return panel_->hides_on_deactivate();
}
void PanelHandle::panel_make_key() {
  panel_->make_key();
}
void PanelHandle::panel_make_main() {
  panel_->make_main();
}
void PanelHandle::panel_resign_key() {
  panel_->resign_key();
}
void PanelHandle::panel_make_key_and_order_front() {
  // The panel is ordered front before it is made key. These are the same two calls that
  // show_and_make_key makes after setting the first responder.
  panel_->order_front_regardless();
  panel_->make_key();
}
void PanelHandle::panel_order_front_regardless() {
  panel_->order_front_regardless();
}

void PanelHandle::show_and_make_key() {
  // Makes the content view first responder before showing and ignores whether that succeeded.
  void* view = panel_->content_view();
  if (!view)
    fatal_check("panel " + label_ + " has no content view");
  (void)panel_->make_first_responder(view);
  panel_->order_front_regardless();
  panel_->make_key();
}

void PanelHandle::panel_set_level(std::int64_t level) {
  panel_->set_level(level);
}
void PanelHandle::panel_set_floating(bool on) {
  panel_->set_floating(on);
}
void PanelHandle::panel_set_becomes_key_only_if_needed(bool on) {
  panel_->set_becomes_key_only_if_needed(on);
}
void PanelHandle::panel_set_hides_on_deactivate(bool on) {
  panel_->set_hides_on_deactivate(on);
}
void PanelHandle::panel_set_works_when_modal(bool on) {
  panel_->set_works_when_modal(on);
}
void PanelHandle::panel_set_alpha(double alpha) {
  panel_->set_alpha(alpha);
}
void PanelHandle::panel_set_released_when_closed(bool on) {
  panel_->set_released_when_closed(on);
}
void PanelHandle::panel_set_content_size(double width, double height) {
  panel_->set_content_size(width, height);
}
void PanelHandle::panel_set_has_shadow(bool on) {
  panel_->set_has_shadow(on);
}
void PanelHandle::panel_set_opaque(bool on) {
  panel_->set_opaque(on);
}
void PanelHandle::panel_set_accepts_mouse_moved(bool on) {
  panel_->set_accepts_mouse_moved(on);
}
void PanelHandle::panel_set_ignores_mouse(bool on) {
  panel_->set_ignores_mouse(on);
}
void PanelHandle::panel_set_movable_by_background(bool on) {
  panel_->set_movable_by_background(on);
}
void PanelHandle::panel_set_collection_behavior(std::uint64_t mask) {
  panel_->set_collection_behavior(mask);
}

void* PanelHandle::panel_content_view() {
  void* view = panel_->content_view();
  if (!view)
    fatal_check("panel " + label_ + " has no content view");
  return view;
}

void PanelHandle::panel_resign_main() {
  panel_->resign_main();
}
void PanelHandle::panel_set_style_mask(std::uint64_t mask) {
  panel_->set_style_mask(mask);
}
bool PanelHandle::panel_make_first_responder(void* view) {
  return panel_->make_first_responder(view);
}

void PanelHandle::set_corner_radius(double radius) {
  // Only a precondition check; the radius itself is applied by the native panel.
  if (!panel_->content_view())
    fatal_check("panel " + label_ + " has no content view");
  panel_->set_corner_radius(radius);
}

void PanelHandle::set_transparent(bool transparent) {
  // Transparent and opaque are always set as opposites: true gives transparent and not opaque.
  panel_->set_transparent(transparent);
  panel_->set_opaque(!transparent);
}

PanelRegistry& panel_registry(const AppHandle& app) {
  return app.panels();
}

void apply_panel_option(NativePanel& panel, const std::string& name, bool value) {
  // Two of the options accept both the camelCase and the snake_case spelling, while
  // is_floating_panel has only one spelling.
  if (name == "hidesOnDeactivate" || name == "hides_on_deactivate")
    panel.set_hides_on_deactivate(value);
  else if (name == "is_floating_panel")
    panel.set_floating(value);
  else if (name == "becomesKeyOnlyIfNeeded" || name == "becomes_key_only_if_needed")
    panel.set_becomes_key_only_if_needed(value);
}

} // namespace lt
