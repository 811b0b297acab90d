// A GTK window as a floating panel on X11. What the window manager is told:
//   never focused     accept-focus and focus-on-map off (WM_HINTS input False)
//   floating          keep-above (_NET_WM_STATE_ABOVE) and the utility type hint
//   no taskbar entry  skip-taskbar and skip-pager
//   alpha             _NET_WM_WINDOW_OPACITY through gtk_widget_set_opacity (needs a compositor;
//                     without one a panel at alpha 0 is hidden by its shape: panel_concealment)
//   ignores mouse     an empty input shape: clicks go to the window below
//   first frame       mapped but held at alpha 0, taking no clicks, until its page has drawn
//                     (first_frame.hpp); the alpha asked for meanwhile is shown then, faded in
// Opacity and the input shape only reach the X server once the window is realized and mapped,
// so both are applied again whenever the window is mapped.
#include "platform/gtk/gtk_native_panel.hpp"

#include "platform/gtk/first_frame.hpp"
#include "platform/gtk/panel_concealment.hpp"

#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace lt {

namespace {

constexpr std::uint64_t STYLE_RESIZABLE = 0x08;
constexpr std::uint64_t STYLE_NONACTIVATING = 0x80;
constexpr std::uint64_t COLLECTION_ALL_DESKTOPS = 0x01;
constexpr std::uint64_t COLLECTION_MOVE_TO_ACTIVE = 0x02;

class GtkNativePanel final : public NativePanel {
public:
  GtkNativePanel(GtkWindow* window, std::shared_ptr<PageFrames> frames)
      : window_(window), concealment_(window), frames_(std::move(frames)),
        hold_(frames_ ? frames_->page() : PageFrames::Page::Drawn) {
    g_object_ref(window_);
    map_handler_ = g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    unmap_handler_ = g_signal_connect(window_, "unmap-event", G_CALLBACK(on_unmap), this);
    realize_handler_ = g_signal_connect_after(window_, "realize", G_CALLBACK(on_realize), this);
    hold_.mapped(gtk_widget_get_mapped(GTK_WIDGET(window_)));
    if (frames_)
      frames_->watch([this] { page_changed(); });
    // Set before the window is first mapped, so that a held panel's alpha and shape reach the
    // server with the window.
    apply_alpha(alpha_);
    apply_input_shape();
    if (hold_.bound_running())
      start_bound();
    for (const char* signal : {"enter-notify-event", "leave-notify-event", "motion-notify-event"})
      mouse_handlers_.push_back(g_signal_connect(window_, signal, G_CALLBACK(on_mouse), this));
  }

  ~GtkNativePanel() override {
    stop_animation();
    stop_bound();
    if (frames_)
      frames_->watch({});
    // A destroyed window has dropped its handlers already; only the live ones are ours to undo.
    for (gulong id : mouse_handlers_)
      if (g_signal_handler_is_connected(window_, id))
        g_signal_handler_disconnect(window_, id);
    for (gulong id : {map_handler_, unmap_handler_, realize_handler_})
      if (g_signal_handler_is_connected(window_, id))
        g_signal_handler_disconnect(window_, id);
    g_object_unref(window_);
  }

  void convert() override {
    converted_ = true;
    GtkWindow* w = window_;
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    // The type hint is read by the window manager when the window is mapped: set it while the
    // window is still unmapped (panels are built hidden).
    if (!gtk_widget_get_mapped(GTK_WIDGET(w)))
      gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
  }

  void restore_window() override {
    converted_ = false;
    gtk_window_set_accept_focus(window_, TRUE);
    gtk_window_set_keep_above(window_, FALSE);
    gtk_window_set_skip_taskbar_hint(window_, FALSE);
    gtk_window_set_skip_pager_hint(window_, FALSE);
  }

  void order_front_regardless() override {
    GtkWidget* w = GTK_WIDGET(window_);
    if (!gtk_widget_get_visible(w))
      gtk_widget_show(w);
    if (GdkWindow* gdk = gtk_widget_get_window(w))
      gdk_window_raise(gdk);
  }
  void order_out() override { gtk_widget_hide(GTK_WIDGET(window_)); }
  bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  // The X window id, which the window manager's client list names: known once realized.
  std::int64_t window_number() const override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk || !GDK_IS_X11_WINDOW(gdk))
      return 0;
    return static_cast<std::int64_t>(gdk_x11_window_get_xid(gdk));
  }
  // A converted panel answers like the panel class: floating, never key or main.
  bool is_floating() const override { return converted_ || floating_; }
  bool becomes_key_only_if_needed() const override { return converted_ || key_only_if_needed_; }
  bool can_become_key() const override {
    return !converted_ && gtk_window_get_accept_focus(window_);
  }
  bool can_become_main() const override { return !converted_; }
  bool hides_on_deactivate() const override { return hides_on_deactivate_; }
  void make_key() override {
    if (can_become_key())
      gtk_window_present(window_);
  }
  void make_main() override { make_key(); }
  // X11 has no way to hand the focus back from a window; the window manager picks the next one.
  void resign_key() override {}
  void resign_main() override {}

  void set_level(std::int64_t level) override {
    level_ = level;
    gtk_window_set_keep_above(window_, level > 0);
  }
  void set_floating(bool on) override { floating_ = on; }
  void set_becomes_key_only_if_needed(bool on) override { key_only_if_needed_ = on; }
  // Desktop apps on X11 are never "deactivated" as a whole: nothing to hide on.
  void set_hides_on_deactivate(bool on) override { hides_on_deactivate_ = on; }
  void set_works_when_modal(bool) override {}

  void set_alpha(double alpha) override {
    stop_animation();
    fade_when_shown_ = 0;
    apply_alpha(alpha);
  }
  double alpha() const override { return alpha_; }
  bool reduce_motion() const override {
    gboolean animations = TRUE;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(window_)), "gtk-enable-animations", &animations,
                 nullptr);
    return !animations;
  }
  bool animate_alpha(double target, double seconds) override {
    stop_animation();
    last_fade_ = seconds;
    if (hold_.held()) {
      // Nothing is on screen to fade: the fade starts from nothing once the page has drawn.
      fade_when_shown_ = seconds;
      apply_alpha(target);
      return true;
    }
    from_ = alpha_;
    target_ = target;
    duration_ = seconds;
    started_ = std::chrono::steady_clock::now();
    timer_ = g_timeout_add(16, on_tick, this);
    return true;
  }

  // The window is destroyed by the shell; nothing is kept alive by a panel.
  void set_released_when_closed(bool) override {}
  void set_content_size(double width, double height) override {
    gtk_window_resize(window_, std::max(1, static_cast<int>(width)),
                      std::max(1, static_cast<int>(height)));
  }
  // Undecorated X11 windows get their shadow from the compositor, if at all.
  void set_has_shadow(bool) override {}
  void set_opaque(bool) override {}
  void set_accepts_mouse_moved(bool on) override {
    if (on)
      gtk_widget_add_events(GTK_WIDGET(window_), GDK_POINTER_MOTION_MASK);
  }
  void set_ignores_mouse(bool on) override {
    ignores_mouse_ = on;
    apply_input_shape();
  }
  bool ignores_mouse() const override { return ignores_mouse_; }
  void set_movable_by_background(bool) override {}
  void set_collection_behavior(std::uint64_t mask) override {
    if (mask & COLLECTION_ALL_DESKTOPS)
      gtk_window_stick(window_);
    else
      gtk_window_unstick(window_);
    if (mask & COLLECTION_MOVE_TO_ACTIVE) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
      if (gdk && GDK_IS_X11_WINDOW(gdk) && gtk_widget_get_mapped(GTK_WIDGET(window_)))
        gdk_x11_window_move_to_current_desktop(gdk);
    }
  }
  void set_style_mask(std::uint64_t mask) override {
    style_mask_ = mask;
    gtk_window_set_resizable(window_, (mask & STYLE_RESIZABLE) != 0);
    if (mask & STYLE_NONACTIVATING) {
      gtk_window_set_accept_focus(window_, FALSE);
      gtk_window_set_focus_on_map(window_, FALSE);
    }
  }
  std::uint64_t style_mask() const override { return style_mask_; }

  void* content_view() override { return gtk_bin_get_child(GTK_BIN(window_)); }
  bool make_first_responder(void* view) override {
    if (!view) {
      gtk_window_set_focus(window_, nullptr);
      return true;
    }
    gtk_widget_grab_focus(static_cast<GtkWidget*>(view));
    return gtk_widget_has_focus(static_cast<GtkWidget*>(view));
  }
  // GTK containers size their children with the window already.
  bool set_subviews_autoresizing_mask(std::uint64_t) override { return content_view() != nullptr; }
  // X11 windows stay rectangular without a shape mask; the page draws its own corners.
  void set_corner_radius(double) override {}
  void set_transparent(bool transparent) override {
    GtkWidget* view = static_cast<GtkWidget*>(content_view());
    if (!view || !WEBKIT_IS_WEB_VIEW(view))
      return;
    // Transparent: the page's own background shows over whatever is below (with a compositor);
    // otherwise the panels' standard dark background.
    const GdkRGBA color =
        transparent ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{10 / 255.0, 10 / 255.0, 10 / 255.0, 1};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &color);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), transparent);
  }

  std::shared_ptr<PanelEventHandler> delegate() const override { return delegate_; }
  void set_delegate(std::shared_ptr<PanelEventHandler> handler) override {
    delegate_ = std::move(handler);
    if (delegate_)
      gtk_widget_add_events(GTK_WIDGET(window_), GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                                     GDK_POINTER_MOTION_MASK);
  }

  // Not while the page loads or is lost, also once the bound has let a slow page's panel show:
  // what shows then is no game the player has seen.
  bool page_drawn() const override {
    return !frames_ || frames_->page() == PageFrames::Page::Drawn;
  }
  void watch_page_drawn(std::function<void(bool)> changed) override {
    page_watcher_ = std::move(changed);
  }

private:
  void apply_alpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    const double shown = shown_alpha();
    gtk_widget_set_opacity(GTK_WIDGET(window_), shown);
    concealment_.set_alpha(shown);
  }

  // What is on screen: nothing while the page has not drawn.
  double shown_alpha() const { return hold_.held() ? 0.0 : alpha_; }

  void page_changed() {
    const bool was_held = hold_.held();
    const bool was_drawn = drawn_;
    hold_.page_changed(frames_->page());
    hold_changed(was_held);
    drawn_ = page_drawn();
    if (drawn_ != was_drawn && page_watcher_) {
      const auto watcher = page_watcher_; // it may replace itself
      watcher(drawn_);
    }
  }

  // Follows a change of the hold: a panel held again shows nothing and fades in when let go;
  // a panel let go shows the alpha it was asked for, faded in when a fade was asked for.
  void hold_changed(bool was_held) {
    if (hold_.bound_running())
      start_bound();
    else
      stop_bound();
    const bool held = hold_.held();
    if (held == was_held)
      return;
    if (held) {
      if (timer_) { // the fade's end is what was asked for
        stop_animation();
        alpha_ = target_;
      }
      fade_when_shown_ = last_fade_;
      apply_alpha(alpha_);
      apply_input_shape();
      return;
    }
    apply_input_shape();
    const double seconds = std::exchange(fade_when_shown_, 0.0);
    if (seconds > 0 && alpha_ > 0 && !reduce_motion()) {
      const double target = alpha_;
      apply_alpha(0.0);
      animate_alpha(target, seconds);
    } else {
      apply_alpha(alpha_);
    }
  }

  void start_bound() {
    if (bound_timer_)
      return;
    bound_timer_ = g_timeout_add(static_cast<guint>(FirstFrameHold::BOUND.count()), on_bound, this);
  }

  void stop_bound() {
    if (bound_timer_)
      g_source_remove(bound_timer_);
    bound_timer_ = 0;
  }

  static gboolean on_bound(gpointer data) {
    auto* self = static_cast<GtkNativePanel*>(data);
    self->bound_timer_ = 0;
    const bool was_held = self->hold_.held();
    self->hold_.bound_passed();
    self->hold_changed(was_held);
    return G_SOURCE_REMOVE;
  }

  void apply_input_shape() {
    GtkWidget* w = GTK_WIDGET(window_);
    if (ignores_mouse_ || hold_.held()) {
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(w, empty);
      cairo_region_destroy(empty);
    } else {
      gtk_widget_input_shape_combine_region(w, nullptr);
    }
  }

  void stop_animation() {
    if (timer_)
      g_source_remove(timer_);
    timer_ = 0;
  }

  static gboolean on_tick(gpointer data) {
    auto* self = static_cast<GtkNativePanel*>(data);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - self->started_).count();
    const double t = self->duration_ > 0 ? std::min(1.0, elapsed / self->duration_) : 1.0;
    self->apply_alpha(self->from_ + (self->target_ - self->from_) * t);
    if (t < 1.0)
      return G_SOURCE_CONTINUE;
    self->timer_ = 0;
    return G_SOURCE_REMOVE;
  }

  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkNativePanel*>(data);
    self->apply_server_opacity(GTK_WIDGET(self->window_));
    self->apply_input_shape();
    self->concealment_.set_alpha(self->shown_alpha());
    self->concealment_.mapped();
    const bool was_held = self->hold_.held();
    self->hold_.mapped(true);
    self->hold_changed(was_held);
    return FALSE;
  }

  // The X window exists and is not mapped yet: an opacity and a shape set now are there from its
  // first frame on. GTK hands neither over by itself here (an opacity set on the widget before it
  // was realized never reached the server), and a held panel would show blank meanwhile.
  static void on_realize(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<GtkNativePanel*>(data);
    self->apply_server_opacity(widget);
    self->concealment_.set_alpha(self->shown_alpha());
    self->concealment_.mapped();
  }

  // On the window itself: GTK passes on only an opacity that differs from the one it recorded.
  void apply_server_opacity(GtkWidget* widget) const {
    if (GdkWindow* gdk = gtk_widget_get_window(widget))
      gdk_window_set_opacity(gdk, shown_alpha());
  }

  static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkNativePanel*>(data);
    const bool was_held = self->hold_.held();
    self->hold_.mapped(false);
    self->hold_changed(was_held);
    return FALSE;
  }

  static gboolean on_mouse(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<GtkNativePanel*>(data);
    if (!self->delegate_)
      return FALSE;
    PanelEventHandler::Kind kind = PanelEventHandler::Kind::Moved;
    if (event->type == GDK_ENTER_NOTIFY)
      kind = PanelEventHandler::Kind::Entered;
    if (event->type == GDK_LEAVE_NOTIFY)
      kind = PanelEventHandler::Kind::Exited;
    double x = 0, y = 0;
    gdk_event_get_coords(event, &x, &y);
    // Keep the delegate alive while it runs: it may replace itself.
    auto handler = self->delegate_;
    if (handler->responds_to(kind))
      handler->handle(kind, x, y);
    return FALSE;
  }

  GtkWindow* window_;
  PanelConcealment concealment_;
  std::shared_ptr<PageFrames> frames_; // none: a window without a page of ours, never held
  FirstFrameHold hold_;
  bool drawn_ = page_drawn(); // page_drawn() as the watcher was last told
  std::function<void(bool)> page_watcher_;
  guint bound_timer_ = 0;
  double last_fade_ = 0;       // the seconds of the last fade asked for
  double fade_when_shown_ = 0; // a fade that waits for the page's first frame
  gulong map_handler_ = 0, unmap_handler_ = 0, realize_handler_ = 0;
  std::vector<gulong> mouse_handlers_;
  bool converted_ = false;
  bool floating_ = false, key_only_if_needed_ = false, hides_on_deactivate_ = false;
  bool ignores_mouse_ = false;
  std::int64_t level_ = 0;
  std::uint64_t style_mask_ = 0;
  double alpha_ = 1.0;
  double from_ = 1.0, target_ = 1.0, duration_ = 0;
  std::chrono::steady_clock::time_point started_;
  guint timer_ = 0;
  std::shared_ptr<PanelEventHandler> delegate_;
};

} // namespace

std::unique_ptr<NativePanel> make_gtk_native_panel(GtkWindow* window,
                                                   std::shared_ptr<PageFrames> frames) {
  return std::make_unique<GtkNativePanel>(window, std::move(frames));
}

} // namespace lt
