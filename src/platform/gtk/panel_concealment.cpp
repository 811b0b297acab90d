#include "platform/gtk/panel_concealment.hpp"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace lt {

namespace {

// GDK hands a shape to the X server only when the part of the window it counts as visible
// changes, and under load that hand-over was seen to go missing: the panel reached alpha 0 with
// no shape on the server and stayed drawn over the terminal. So the bounding shape is also set on
// the X window itself, every time; GTK keeps its own record of it for a window it makes anew.
void set_server_shape(GtkWindow* window, bool empty) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk))
    return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const ::Window xid = GDK_WINDOW_XID(gdk);
  if (empty)
    XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, YXBanded);
  else
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
}

} // namespace

PanelConcealment::PanelConcealment(GtkWindow* window)
    : window_(window), screen_(gtk_widget_get_screen(GTK_WIDGET(window))) {
  g_object_ref(screen_);
  composited_handler_ =
      g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
}

PanelConcealment::~PanelConcealment() {
  g_signal_handler_disconnect(screen_, composited_handler_);
  g_object_unref(screen_);
}

void PanelConcealment::set_alpha(double alpha) {
  alpha_ = alpha;
  apply(false);
}

void PanelConcealment::mapped() {
  apply(true);
}

void PanelConcealment::on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<PanelConcealment*>(self)->apply(false);
}

void PanelConcealment::apply(bool force) {
  const bool conceal = alpha_ <= 0.0 && !gdk_screen_is_composited(screen_);
  if (conceal == concealed_ && !force)
    return;
  concealed_ = conceal;
  if (conceal) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
  }
  set_server_shape(window_, conceal);
}

} // namespace lt
