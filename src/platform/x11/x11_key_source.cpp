// The arrow keys over X11: passive grabs of the four arrow keys on the root window, held only
// while the pointer is over a panel that wants keys.
//
// X11 has no hook that sees every key and may keep one: a key goes to the focused window unless a
// client grabbed it beforehand. So the source follows the pointer and holds the grabs exactly
// while the host wants the keys there; a key pressed elsewhere never meets a grab and reaches the
// focused window untouched, and so does every key that is not an arrow.
//
// Following the pointer: XInput2 raw motion on the root window wakes the thread at every move of
// any pointer device, whatever window is under it, and the position is then read with
// XQueryPointer. Raw motion misses a pointer that is warped by a program; a slow poll of the
// position catches that. A change of the panels (refresh()) wakes the thread through an eventfd.
//
// An arrow's press ends the keyboard grab it started, so that keys typed while the arrow is held
// reach the focused window (x11_key_handback.hpp). A new keyboard mapping (another layout, another
// keyboard) may put the arrows on other key codes: the grabs are then made again on the new ones.
#include "platform/x11_key_source.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#undef Status // Xlib's name for int; the host's Status is meant below
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/x11/x11_key_grabs.hpp"
#include "platform/x11/x11_key_handback.hpp"

namespace lt {
namespace {

// How often the pointer is read without a motion event.
constexpr int SAFETY_POLL_MS = 500;

class X11KeySource final : public KeySource {
public:
  explicit X11KeySource(double scale)
      : scale_(scale > 0 ? scale : 1.0), wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  ~X11KeySource() override {
    hand_back_.reset();
    errors_.reset();
    if (display_)
      XCloseDisplay(display_);
    if (wake_fd_ >= 0)
      close(wake_fd_);
  }

  Status open() override {
    if (wake_fd_ < 0)
      return Error{"no eventfd"};
    display_ = XOpenDisplay(nullptr);
    if (!display_)
      return Error{"cannot open display"};
    root_ = DefaultRootWindow(display_);
    errors_ = std::make_unique<x11::ErrorLog>(display_);
    int event = 0, error = 0;
    int major = 2, minor = 0;
    if (!XQueryExtension(display_, "XInputExtension", &xi_opcode_, &event, &error) ||
        XIQueryVersion(display_, &major, &minor) != Success)
      return Error{"no XInput 2 to follow the pointer"};
    errors_->install();

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    const unsigned long select = NextRequest(display_);
    XISelectEvents(display_, root_, &mask, 1);
    XSync(display_, False);
    if (errors_->count_since(select) > 0)
      return Error{"raw motion cannot be selected"};

    keys_ = x11::arrow_keycodes(display_);
    masks_ = x11::grab_masks(display_);
    hand_back_ = std::make_unique<x11::KeyHandBack>(display_);
    if (keys_.empty())
      return Error{"the keyboard has no arrow keys"};
    return ok_status();
  }

  void run(KeyHooks hooks) override {
    hooks_ = std::move(hooks);
    bool follow = true;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        follow |= handle(event);
      }
      if (follow) {
        follow = false;
        follow_pointer(); // may have queued events: read them before sleeping
        continue;
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      int ready = poll(fds, 2, SAFETY_POLL_MS);
      if (ready < 0 && errno != EINTR)
        return;
      if (ready == 0)
        follow = true;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        while (read(wake_fd_, &count, sizeof count) == sizeof count) {
        }
        follow = true;
      }
    }
  }

  void refresh() override {
    if (wake_fd_ < 0)
      return;
    std::uint64_t one = 1;
    ssize_t ignored = write(wake_fd_, &one, sizeof one);
    (void)ignored;
  }

private:
  // Answers whether the pointer should be read again.
  bool handle(XEvent& event) {
    if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_)
      return event.xcookie.evtype == XI_RawMotion;
    if (event.type == KeyPress)
      press(event.xkey);
    if (event.type == MappingNotify && event.xmapping.request != MappingPointer)
      remap(event.xmapping);
    return false;
  }

  // Only grabbed keys come here: an arrow, or any key typed while an arrow's grab held the
  // keyboard.
  void press(const XKeyEvent& key) {
    for (const x11::ArrowKeyCode& arrow : keys_) {
      if (arrow.keycode != key.keycode)
        continue;
      hand_back_->end_grab();
      std::optional<PointerPosition> pointer;
      if (key.same_screen)
        pointer = PointerPosition{key.x_root / scale_, key.y_root / scale_};
      // Taken is taken: a key the host does not want any more (the panels changed an instant
      // ago) cannot be handed back to the focused window.
      (void)hooks_.key_down(arrow.code, pointer);
      return;
    }
    (void)hand_back_->hand_back(key);
  }

  // The keyboard mapping changed: the arrows and Num Lock may sit elsewhere now. Grabs held on
  // the old key codes go (they would take other keys now), and the new ones are taken. The server
  // also says so whenever typing moves to another keyboard (a second one, a program typing
  // through XTEST), mostly with the arrows where they were: those grabs then stay, or an arrow
  // pressed at that instant would reach the focused window.
  void remap(XMappingEvent& change) {
    XRefreshKeyboardMapping(&change);
    std::vector<x11::ArrowKeyCode> keys = x11::arrow_keycodes(display_);
    std::vector<unsigned> masks = x11::grab_masks(display_);
    hand_back_->reload();
    if (taken_)
      refused_ = x11::move_grabs(display_, root_, keys_, masks_, keys, masks, *errors_);
    keys_ = std::move(keys);
    masks_ = std::move(masks);
  }

  void follow_pointer() {
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned state = 0;
    bool on_screen = XQueryPointer(display_, root_, &root, &child, &x, &y, &wx, &wy, &state);
    bool wanted = on_screen && hooks_.wants_keys(PointerPosition{x / scale_, y / scale_});
    if (wanted == taken_)
      return;
    if (wanted)
      refused_ = x11::grab_keys(display_, root_, keys_, masks_, *errors_);
    else
      x11::release_keys(display_, root_, keys_);
    taken_ = wanted;
  }

  double scale_;
  int wake_fd_;
  Display* display_ = nullptr;
  ::Window root_ = 0;
  int xi_opcode_ = 0;
  std::unique_ptr<x11::ErrorLog> errors_;
  std::unique_ptr<x11::KeyHandBack> hand_back_;
  std::vector<x11::ArrowKeyCode> keys_;
  std::vector<unsigned> masks_;
  KeyHooks hooks_;
  bool taken_ = false;
  int refused_ = 0; // grabs other clients held at the last entry (they are tried again next time)
};

} // namespace

std::shared_ptr<KeySource> make_x11_key_source(double scale_factor) {
  return std::make_shared<X11KeySource>(scale_factor);
}

} // namespace lt
