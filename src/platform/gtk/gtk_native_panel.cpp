// A GTK window as a floating panel on X11. What the window manager is told:
//   never focused     accept-focus and focus-on-map off (WM_HINTS input False)
//   floating          keep-above (_NET_WM_STATE_ABOVE) and the utility type hint
//   no taskbar entry  skip-taskbar and skip-pager
//   alpha             _NET_WM_WINDOW_OPACITY through gtk_widget_set_opacity (needs a compositor;
//                     without one a panel at alpha 0 is hidden by its shape: panel_concealment)
//   ignores mouse     an empty input shape: clicks go to the window below
// Opacity and the input shape only reach the X server once the window is realized and mapped,
// so both are applied again whenever the window is mapped.
#include "platform/gtk/gtk_native_panel.hpp"

#include "platform/gtk/panel_concealment.hpp"

#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace lt {

namespace {

constexpr std::uint64_t STYLE_RESIZABLE = 0x08;
constexpr std::uint64_t STYLE_NONACTIVATING = 0x80;
constexpr std::uint64_t COLLECTION_ALL_DESKTOPS = 0x01;
constexpr std::uint64_t COLLECTION_MOVE_TO_ACTIVE = 0x02;

class GtkNativePanel final : public NativePanel {
public:
  explicit GtkNativePanel(GtkWindow* window) : window_(window), concealment_(window) {
    g_object_ref(window_);
    map_handler_ = g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    for (const char* signal : {"enter-notify-event", "leave-notify-event", "motion-notify-event"})
      mouse_handlers_.push_back(g_signal_connect(window_, signal, G_CALLBACK(on_mouse), this));
  }

  ~GtkNativePanel() override {
    stop_animation();
    // A destroyed window has dropped its handlers already; only the live ones are ours to undo.
    for (gulong id : mouse_handlers_)
      if (g_signal_handler_is_connected(window_, id))
        g_signal_handler_disconnect(window_, id);
    if (g_signal_handler_is_connected(window_, map_handler_))
      g_signal_handler_disconnect(window_, map_handler_);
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

private:
  void apply_alpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    gtk_widget_set_opacity(GTK_WIDGET(window_), alpha_);
    concealment_.set_alpha(alpha_);
  }

  void apply_input_shape() {
    GtkWidget* w = GTK_WIDGET(window_);
    if (ignores_mouse_) {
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
    gtk_widget_set_opacity(GTK_WIDGET(self->window_), self->alpha_);
    self->apply_input_shape();
    self->concealment_.mapped();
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
  gulong map_handler_ = 0;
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

std::unique_ptr<NativePanel> make_gtk_native_panel(GtkWindow* window) {
  return std::make_unique<GtkNativePanel>(window);
}

} // namespace lt
