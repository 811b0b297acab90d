/*
 * HeadlessPanel answers every getter from the fields its setters wrote, and calls with nothing to
 * store do nothing. convert() sets a converted flag that, until restore_window() clears it, forces
 * the panel floating and key-only-if-needed and refuses key and main status. The converted flag
 * sits over the stored flags without touching them.
 */
#pragma once
// The panel side of a headless window: it holds the panel's current settings, so that the panel
// code reads back what it set, and nothing else.
#include <memory>

#include "platform/native_panel.hpp"

namespace lt {

class HeadlessPanel final : public NativePanel {
public:
  void convert() override { converted_ = true; }
  void restore_window() override { converted_ = false; }
  void order_front_regardless() override { visible_ = true; }
  void order_out() override { visible_ = false; }
  bool is_visible() const override { return visible_; }
  // Every headless panel reports the same window number, 0.
  std::int64_t window_number() const override { return 0; }
  // floating_ outlives convert and restore: it is only masked while converted and shows again
  // after restore_window.
  bool is_floating() const override { return converted_ || floating_; }
  bool becomes_key_only_if_needed() const override { return converted_ || key_only_if_needed_; }
  // Refusing key and main follows only the converted flag; no setter changes these answers.
  bool can_become_key() const override { return !converted_; }
  bool can_become_main() const override { return !converted_; }
  bool hides_on_deactivate() const override { return hides_on_deactivate_; }
  void make_key() override {}
  void make_main() override {}
  void resign_key() override {}
  void resign_main() override {}

  void set_level(std::int64_t) override {}
  void set_floating(bool on) override { floating_ = on; }
  void set_becomes_key_only_if_needed(bool on) override { key_only_if_needed_ = on; }
  void set_hides_on_deactivate(bool on) override { hides_on_deactivate_ = on; }
  void set_works_when_modal(bool) override {}
  void set_alpha(double alpha) override { alpha_ = alpha; }
  double alpha() const override { return alpha_; }
  // Nothing is drawn: the end value holds at once.
  bool animate_alpha(double target, double) override {
    alpha_ = target;
    return true;
  }
  bool reduce_motion() const override { return true; }
  void set_released_when_closed(bool) override {}
  void set_content_size(double, double) override {}
  void set_has_shadow(bool) override {}
  void set_opaque(bool) override {}
  void set_accepts_mouse_moved(bool) override {}
  void set_ignores_mouse(bool on) override { ignores_mouse_ = on; }
  bool ignores_mouse() const override { return ignores_mouse_; }
  void set_movable_by_background(bool) override {}
  void set_collection_behavior(std::uint64_t) override {}
  void set_style_mask(std::uint64_t mask) override { style_mask_ = mask; }
  std::uint64_t style_mask() const override { return style_mask_; }

  // The panel stands in as its own content view, so the only views make_first_responder accepts
  // are this one and nullptr.
  void* content_view() override { return this; }
  bool make_first_responder(void* view) override { return view == nullptr || view == this; }
  bool set_subviews_autoresizing_mask(std::uint64_t) override { return true; }
  void set_corner_radius(double) override {}
  void set_transparent(bool) override {}

  // Hands out shared ownership of the handler; the panel keeps its reference until set_delegate
  // replaces it.
  std::shared_ptr<PanelEventHandler> delegate() const override { return delegate_; }
  void set_delegate(std::shared_ptr<PanelEventHandler> handler) override {
    delegate_ = std::move(handler);
  }

  // No page is drawn, and none is waited for.
  bool page_drawn() const override { return true; }
  void watch_page_drawn(std::function<void(bool)>) override {}

private:
  bool converted_ = false, visible_ = false, floating_ = false, key_only_if_needed_ = false;
  // hides_on_deactivate starts true, unlike the other flags, until set_hides_on_deactivate changes
  // it.
  bool hides_on_deactivate_ = true, ignores_mouse_ = false;
  double alpha_ = 1.0;
  // style_mask() answers this until set_style_mask stores another value.
  std::uint64_t style_mask_ = 0x0F;
  std::shared_ptr<PanelEventHandler> delegate_;
};

} // namespace lt
