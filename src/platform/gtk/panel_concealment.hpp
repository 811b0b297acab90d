#pragma once
// Hiding a faded-out panel on a screen without a compositing manager.
//
// A panel fades by its opacity (_NET_WM_WINDOW_OPACITY), which only a compositing manager puts
// on screen: without one, a panel at alpha 0 would stay fully drawn over the user's terminal.
// While no compositor runs, a panel whose alpha is 0 therefore gets an empty bounding shape: it
// stays mapped, in the window manager's list, on its desktop and at its place, with its page
// loaded, but draws nothing. It follows a compositor that starts or stops while the host runs
// (GDK watches the _NET_WM_CM_S<screen> selection and reports "composited-changed").
#include <gtk/gtk.h>

namespace lt {

class PanelConcealment {
public:
  explicit PanelConcealment(GtkWindow* window);
  ~PanelConcealment();
  PanelConcealment(const PanelConcealment&) = delete;
  PanelConcealment& operator=(const PanelConcealment&) = delete;

  // The panel's alpha changed.
  void set_alpha(double alpha);
  // The window was realized or mapped: its shape is set again on the new X window state.
  void mapped();
  // Whether the panel is hidden by its shape now.
  bool concealed() const { return concealed_; }

private:
  static void on_composited_changed(GdkScreen*, gpointer self);
  void apply(bool force);

  GtkWindow* window_;
  GdkScreen* screen_;
  gulong composited_handler_ = 0;
  double alpha_ = 1.0;
  bool concealed_ = false;
};

} // namespace lt
