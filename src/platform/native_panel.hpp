#pragma once
// The native side of a session panel: a shell window turned into a floating panel that never
// takes the keyboard focus. The panel code (panels/panel_handle.*) reaches the window only
// through this interface. The numeric values (window level, style mask, collection behaviour,
// autoresizing mask) are passed through unchanged, with the meaning the host gives them:
//   style mask:  0x08 resizable, 0x80 non-activating (never takes the focus)
//   collection:  0x01 on every desktop, 0x02 moves to the current desktop,
//                0x100 auxiliary (stays on its own desktop)
//   level:       0 normal, > 0 above normal windows
// Each platform applies them as well as it can. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

namespace lt {

// Receives the mouse-tracking events of a panel (its "delegate"). A handler answers whether it
// takes an event kind at all; an event nobody takes is dropped.
class PanelEventHandler {
public:
  enum class Kind { Entered, Exited, Moved, CursorUpdate };
  virtual ~PanelEventHandler() = default;
  virtual bool responds_to(Kind kind) const = 0;
  virtual void handle(Kind kind, double x, double y) = 0;
};

class NativePanel {
public:
  virtual ~NativePanel() = default;

  // Makes the window a panel: no focus, floating, out of the taskbar and pager; from now on it
  // answers the panel's queries (can never become key or main). Called once.
  virtual void convert() = 0;
  // Gives the window back its ordinary window behaviour.
  virtual void restore_window() = 0;

  virtual void order_front_regardless() = 0;
  virtual void order_out() = 0;
  virtual bool is_visible() const = 0;
  // The window's number as the window list (window_system.hpp) names it; 0 or less while the
  // window has none yet.
  virtual std::int64_t window_number() const = 0;
  virtual bool is_floating() const = 0;
  virtual bool becomes_key_only_if_needed() const = 0;
  virtual bool can_become_key() const = 0;
  virtual bool can_become_main() const = 0;
  virtual bool hides_on_deactivate() const = 0;
  virtual void make_key() = 0;
  virtual void make_main() = 0;
  virtual void resign_key() = 0;
  virtual void resign_main() = 0;

  virtual void set_level(std::int64_t level) = 0;
  virtual void set_floating(bool on) = 0;
  virtual void set_becomes_key_only_if_needed(bool on) = 0;
  virtual void set_hides_on_deactivate(bool on) = 0;
  virtual void set_works_when_modal(bool on) = 0;
  virtual void set_alpha(double alpha) = 0;
  virtual double alpha() const = 0;
  // Animates the alpha to `target` over `seconds`. False when the platform cannot animate.
  virtual bool animate_alpha(double target, double seconds) = 0;
  // The desktop asks for reduced motion (no animations).
  virtual bool reduce_motion() const = 0;
  virtual void set_released_when_closed(bool on) = 0;
  virtual void set_content_size(double width, double height) = 0;
  virtual void set_has_shadow(bool on) = 0;
  virtual void set_opaque(bool on) = 0;
  virtual void set_accepts_mouse_moved(bool on) = 0;
  virtual void set_ignores_mouse(bool on) = 0;
  virtual bool ignores_mouse() const = 0;
  virtual void set_movable_by_background(bool on) = 0;
  virtual void set_collection_behavior(std::uint64_t mask) = 0;
  virtual void set_style_mask(std::uint64_t mask) = 0;
  virtual std::uint64_t style_mask() const = 0;

  // The content view (the web view), borrowed; nullptr when the window has none.
  virtual void* content_view() = 0;
  // Gives the keyboard focus inside the window to `view` (or to nothing). True when taken.
  virtual bool make_first_responder(void* view) = 0;
  // How the content's children follow the window's size. False when there is no content.
  virtual bool set_subviews_autoresizing_mask(std::uint64_t mask) = 0;
  virtual void set_corner_radius(double radius) = 0;
  virtual void set_transparent(bool transparent) = 0;

  virtual std::shared_ptr<PanelEventHandler> delegate() const = 0;
  virtual void set_delegate(std::shared_ptr<PanelEventHandler> handler) = 0;

  // Whether the window's page has drawn since it last began to load. Until it has, the platform
  // shows nothing of the panel (while its page first loads, and again from the moment its page is
  // lost until the page loaded anew has drawn), whatever alpha was asked for. A platform that
  // draws no page answers true.
  virtual bool page_drawn() const = 0;
  // The one watcher of page_drawn(), told each change with the new value (nullptr: nobody). It is
  // never told after the panel is gone or another watcher replaced it.
  virtual void watch_page_drawn(std::function<void(bool drawn)> changed) = 0;
};

} // namespace lt
