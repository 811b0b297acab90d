#include "platform/gtk/pointer_grip.hpp"

namespace lt {

void PointerGripTracker::attach(GtkWidget* window, GtkWidget* view) {
  detach();
  window_ = window;
  view_ = view;
  pressed_ = released_ = false;
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_release), this);
}

void PointerGripTracker::detach() {
  if (view_)
    g_signal_handlers_disconnect_by_data(view_, this);
  window_ = view_ = nullptr;
  pressed_ = released_ = false;
}

// Runs before the view's own handler and leaves the event to it.
gboolean PointerGripTracker::on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<PointerGripTracker*>(data);
  // A double click's second press comes once more as a GDK_2BUTTON_PRESS: the first one counts.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY || !self->window_)
    return FALSE;
  GdkWindow* top = gtk_widget_get_window(self->window_);
  if (!top || !event->window)
    return FALSE;
  // The press inside the window, from the positions GDK keeps (no round trip): where it was on
  // the window at the moment of the press, wherever the window has gone since.
  double x = event->x, y = event->y;
  for (GdkWindow* w = event->window; w && w != top; w = gdk_window_get_parent(w))
    gdk_window_coords_to_parent(w, x, y, &x, &y);
  // From the client area to the outer corner: the frame the window manager puts around it.
  GdkRectangle frame;
  gdk_window_get_frame_extents(top, &frame);
  int client_x = 0, client_y = 0;
  gdk_window_get_origin(top, &client_x, &client_y);
  self->grip_x_ = x + (client_x - frame.x);
  self->grip_y_ = y + (client_y - frame.y);
  self->pressed_ = true;
  self->released_ = false;
  return FALSE;
}

gboolean PointerGripTracker::on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<PointerGripTracker*>(data);
  if (event->button != GDK_BUTTON_PRIMARY || !self->pressed_)
    return FALSE;
  self->released_ = true;
  self->release_x_ = event->x_root;
  self->release_y_ = event->y_root;
  return FALSE;
}

std::optional<PointerGrip> PointerGripTracker::grip() const {
  if (!pressed_ || !window_)
    return std::nullopt;
  PointerGrip grip{grip_x_, grip_y_, release_x_, release_y_};
  if (released_)
    return grip;
  GdkWindow* top = gtk_widget_get_window(window_);
  GdkSeat* seat = top ? gdk_display_get_default_seat(gdk_window_get_display(top)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer)
    return std::nullopt;
  gdouble x = 0, y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  grip.pointer_x = x;
  grip.pointer_y = y;
  return grip;
}

} // namespace lt
