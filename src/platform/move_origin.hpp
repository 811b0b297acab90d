#pragma once
// Whose move a window's new position is: the user's, or anyone else's.
//
// A window moves for many reasons: the host positions it, the window manager frames it (a window
// being framed may report a transient position first), keeps it on screen, or moves it for the
// user while the pointer button is held on it; and the page's title bar drags it. Only the user's
// moves say where the user wants the window. The shells feed each window's MoveOrigin with what
// they know of a move's cause, in the order the window system reported it, and ask it about every
// reported move:
//
//   host_move()         the host asked for a position itself (a placement)
//   user_move(target)   the host asked for `target` on behalf of the user (a title-bar drag)
//   pointer_grabbed()   the window manager took the pointer while a button was held on the window
//                       (the start of a move or resize by the user; its last position is reported
//                       only after the button was let go)
//   moved(now, held)    the window is at `now`; `held` tells whether a pointer button is held on
//                       the window at this moment. Answers whether the move is the user's.
//
// Shared by the shell implementations; main thread only.
#include <optional>

#include "platform/shell.hpp"

namespace lt {

class MoveOrigin {
public:
  void host_move() {
    drag_target_.reset();
    grabbed_ = false;
    host_pending_ = true;
  }

  void user_move(PhysicalPosition target) {
    drag_target_ = target;
    grabbed_ = false; // a press on the page can show as a grab too; the drag says what it was
    host_pending_ = false;
  }

  void pointer_grabbed() { grabbed_ = true; }

  bool moved(PhysicalPosition now, bool held_on_window) {
    if (drag_target_) {
      // Every step of a drag is the user's; the drag is over once the window is where it was
      // last asked to go.
      if (drag_target_->x == now.x && drag_target_->y == now.y)
        drag_target_.reset();
      return true;
    }
    if (grabbed_) {
      grabbed_ = false;
      return true;
    }
    if (host_pending_) {
      // The answer to the host's own request (or the window manager's correction of it), even
      // when the user happens to hold a button where the window lands.
      host_pending_ = false;
      return false;
    }
    return held_on_window;
  }

private:
  std::optional<PhysicalPosition> drag_target_;
  bool grabbed_ = false;
  bool host_pending_ = false;
};

} // namespace lt
