#include "platform/x11/x11_key_handback.hpp"

#include <X11/extensions/XTest.h>

namespace lt::x11 {

KeyHandBack::KeyHandBack(Display* display) : display_(display) {
  int event = 0, error = 0, major = 0, minor = 0;
  xtest_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
  reload();
}

void KeyHandBack::reload() {
  modifier_.assign(256, false);
  XModifierKeymap* map = XGetModifierMapping(display_);
  if (!map)
    return;
  for (int i = 0; i < 8 * map->max_keypermod; ++i)
    if (KeyCode code = map->modifiermap[i])
      modifier_[code] = true;
  XFreeModifiermap(map);
}

void KeyHandBack::end_grab() {
  XUngrabKeyboard(display_, CurrentTime);
  // Every key the grab brought here is in the queue after this, and none that follows it.
  XSync(display_, False);
}

bool KeyHandBack::hand_back(const XKeyEvent& press) {
  if (!xtest_ || press.keycode >= modifier_.size() || modifier_[press.keycode])
    return false;
  XTestFakeKeyEvent(display_, press.keycode, True, CurrentTime);
  XTestFakeKeyEvent(display_, press.keycode, False, CurrentTime);
  XFlush(display_);
  return true;
}

} // namespace lt::x11
