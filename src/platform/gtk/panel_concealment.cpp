#include "platform/gtk/panel_concealment.hpp"

namespace lt {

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
}

} // namespace lt
