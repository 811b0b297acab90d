#pragma once
// Where the user holds a window with the pointer, as the window system tells it (PointerGrip,
// shell.hpp): each press of the primary button on the web view is noted with its offset from the
// window's outer corner, and its release with where the pointer came up.
//
// A title-bar drag follows the pointer by it. The page's own pointer positions will not do: the
// web view works out the page's screen coordinates from where it believes the window to be, and
// while the window moves under the pointer that lags, so that each step of a fast drag carried the
// window's own last step with it and the steps swung to and fro. The X server's pointer does not
// lag.
#include <gtk/gtk.h>

#include <optional>

#include "platform/shell.hpp"

namespace lt {

class PointerGripTracker {
public:
  // Listens to the presses and releases on `view`, a child of `window`. `detach` ends that (a
  // view handed over to another window); both are disconnected with the tracker's own data.
  void attach(GtkWidget* window, GtkWidget* view);
  void detach();

  std::optional<PointerGrip> grip() const;

private:
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self);

  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  bool pressed_ = false;  // a press was seen
  bool released_ = false; // and its release
  double grip_x_ = 0, grip_y_ = 0, release_x_ = 0, release_y_ = 0;
};

} // namespace lt
