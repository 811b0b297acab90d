#pragma once
// A session panel as the host acts on it: the shell window with its label, reached only through
// the panel operations below, in their fixed order. One PanelHandle per panel window, shared
// between the panel registry and whoever looked it up. Main thread only.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "domain/app_handle.hpp"
#include "domain/panel_registry.hpp"
#include "platform/native_panel.hpp"

namespace lt {

class Panel {
public:
  virtual ~Panel() = default;
  virtual void panel_show() = 0;
  virtual void panel_hide() = 0;
  // Takes the panel out of the registry, gives the window back its ordinary behaviour and
  // answers the shell's window with the label, or nullptr.
  virtual Window* panel_to_window() = 0;
  virtual NativePanel& panel_native() = 0;
  virtual const std::string& panel_label() const = 0;
  virtual std::any panel_as_any() = 0; // holds a std::shared_ptr<PanelHandle>
  virtual void set_panel_delegate(std::shared_ptr<PanelEventHandler> handler) = 0;
  virtual bool panel_is_visible() = 0;
  virtual bool panel_is_floating() = 0;
  virtual bool panel_becomes_key_only_if_needed() = 0;
  virtual bool panel_can_become_key() = 0;
  virtual bool panel_can_become_main() = 0;
  virtual bool panel_hides_on_deactivate() = 0;
  virtual void panel_make_key() = 0;
  virtual void panel_make_main() = 0;
  virtual void panel_resign_key() = 0;
  virtual void panel_make_key_and_order_front() = 0;
  virtual void panel_order_front_regardless() = 0;
  virtual void show_and_make_key() = 0;
  virtual void panel_set_level(std::int64_t level) = 0;
  virtual void panel_set_floating(bool on) = 0;
  virtual void panel_set_becomes_key_only_if_needed(bool on) = 0;
  virtual void panel_set_hides_on_deactivate(bool on) = 0;
  virtual void panel_set_works_when_modal(bool on) = 0;
  virtual void panel_set_alpha(double alpha) = 0;
  virtual void panel_set_released_when_closed(bool on) = 0;
  virtual void panel_set_content_size(double width, double height) = 0;
  virtual void panel_set_has_shadow(bool on) = 0;
  virtual void panel_set_opaque(bool on) = 0;
  virtual void panel_set_accepts_mouse_moved(bool on) = 0;
  virtual void panel_set_ignores_mouse(bool on) = 0;
  virtual void panel_set_movable_by_background(bool on) = 0;
  virtual void panel_set_collection_behavior(std::uint64_t mask) = 0;
  virtual void* panel_content_view() = 0;
  virtual void panel_resign_main() = 0;
  virtual void panel_set_style_mask(std::uint64_t mask) = 0;
  virtual bool panel_make_first_responder(void* view) = 0;
  virtual void set_corner_radius(double radius) = 0;
  virtual void set_transparent(bool transparent) = 0;
};

class PanelHandle final : public Panel, public std::enable_shared_from_this<PanelHandle> {
public:
  PanelHandle(const AppHandle& app, std::string label, std::unique_ptr<NativePanel> panel);

  void panel_show() override;
  void panel_hide() override;
  Window* panel_to_window() override;
  NativePanel& panel_native() override { return *panel_; }
  const std::string& panel_label() const override { return label_; }
  std::any panel_as_any() override;
  void set_panel_delegate(std::shared_ptr<PanelEventHandler> handler) override;
  bool panel_is_visible() override;
  bool panel_is_floating() override;
  bool panel_becomes_key_only_if_needed() override;
  bool panel_can_become_key() override;
  bool panel_can_become_main() override;
  bool panel_hides_on_deactivate() override;
  void panel_make_key() override;
  void panel_make_main() override;
  void panel_resign_key() override;
  void panel_make_key_and_order_front() override;
  void panel_order_front_regardless() override;
  void show_and_make_key() override;
  void panel_set_level(std::int64_t level) override;
  void panel_set_floating(bool on) override;
  void panel_set_becomes_key_only_if_needed(bool on) override;
  void panel_set_hides_on_deactivate(bool on) override;
  void panel_set_works_when_modal(bool on) override;
  void panel_set_alpha(double alpha) override;
  void panel_set_released_when_closed(bool on) override;
  void panel_set_content_size(double width, double height) override;
  void panel_set_has_shadow(bool on) override;
  void panel_set_opaque(bool on) override;
  void panel_set_accepts_mouse_moved(bool on) override;
  void panel_set_ignores_mouse(bool on) override;
  void panel_set_movable_by_background(bool on) override;
  void panel_set_collection_behavior(std::uint64_t mask) override;
  void* panel_content_view() override;
  void panel_resign_main() override;
  void panel_set_style_mask(std::uint64_t mask) override;
  bool panel_make_first_responder(void* view) override;
  void set_corner_radius(double radius) override;
  void set_transparent(bool transparent) override;

private:
  // Not an AppHandle: that would hold the registry that holds this handle.
  Shell* shell_;
  PanelRegistry* registry_;
  std::string label_;
  std::unique_ptr<NativePanel> panel_;
  // The window's handler from before the first one we installed; captured once, never cleared.
  std::shared_ptr<PanelEventHandler> saved_delegate_;
  bool delegate_saved_ = false;
  std::shared_ptr<PanelEventHandler> event_handler_;
  bool handler_in_use_ = false; // the overlapping-use check of the handler cell
};

// The registry of the application (shared by every copy of its handle).
PanelRegistry& panel_registry(const AppHandle& app);

// Sets one yes/no property of a native panel by its option name; unknown names are ignored.
void apply_panel_option(NativePanel& panel, const std::string& name, bool value);

} // namespace lt
