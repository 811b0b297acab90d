// Before any X header: Xlib defines Status as a macro.
#include "platform/key_source.hpp"

#include "platform/x11/x11_key_grabs.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include <X11/keysym.h>
// XESetWireToError: the errors of one connection, before they reach the global handler. Last,
// because it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace lt::x11 {
namespace {

struct LoggedError {
  unsigned long serial;
  unsigned char code;
};

// The logs by connection. The hook below has no argument of its own to find its log by.
std::mutex logs_lock;
std::map<Display*, std::vector<LoggedError>>& logs() {
  static std::map<Display*, std::vector<LoggedError>> by_display;
  return by_display;
}

// Called by Xlib (with the display locked) before an error would reach the global handler;
// False keeps it from there.
Bool log_error(Display* display, XErrorEvent* error, xError*) {
  std::lock_guard guard(logs_lock);
  auto it = logs().find(display);
  if (it != logs().end())
    it->second.push_back({error->serial, error->error_code});
  return False;
}

} // namespace

ErrorLog::ErrorLog(Display* display) : display_(display) {
  {
    std::lock_guard guard(logs_lock);
    logs()[display];
  }
  install();
}

void ErrorLog::install() {
  for (int code = 1; code < 256; ++code)
    XESetWireToError(display_, code, log_error);
}

ErrorLog::~ErrorLog() {
  std::lock_guard guard(logs_lock);
  logs().erase(display_);
}

int ErrorLog::count_since(unsigned long first, std::optional<unsigned char> code) const {
  std::lock_guard guard(logs_lock);
  auto& log = logs()[display_];
  int count = 0;
  for (const LoggedError& e : log)
    if (e.serial >= first && (!code || e.code == *code))
      ++count;
  log.clear(); // nothing older is asked for again
  return count;
}

std::vector<ArrowKeyCode> arrow_keycodes(Display* display) {
  constexpr std::pair<KeySym, std::uint64_t> ARROWS[] = {{XK_Left, KEY_CODE_LEFT},
                                                         {XK_Right, KEY_CODE_RIGHT},
                                                         {XK_Down, KEY_CODE_DOWN},
                                                         {XK_Up, KEY_CODE_UP}};
  std::vector<ArrowKeyCode> keys;
  for (auto [sym, code] : ARROWS)
    if (KeyCode keycode = XKeysymToKeycode(display, sym))
      keys.push_back({keycode, code});
  return keys;
}

namespace {

// The modifier bit Num Lock sits on (Mod2 on most keyboards), or 0.
unsigned num_lock_mask(Display* display) {
  KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map)
    return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8 && num_lock; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock)
        mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

} // namespace

std::vector<unsigned> grab_masks(Display* display) {
  const unsigned num_lock = num_lock_mask(display);
  std::vector<unsigned> locks = {0, LockMask};
  if (num_lock && num_lock != LockMask)
    locks.insert(locks.end(), {num_lock, LockMask | num_lock});
  std::vector<unsigned> masks;
  for (unsigned held = 0; held < 16; ++held) {
    unsigned base = (held & 1 ? ShiftMask : 0) | (held & 2 ? ControlMask : 0) |
                    (held & 4 ? Mod1Mask : 0) | (held & 8 ? Mod4Mask : 0);
    for (unsigned lock : locks)
      masks.push_back(base | lock);
  }
  return masks;
}

int grab_keys(Display* display, Window root, const std::vector<ArrowKeyCode>& keys,
              const std::vector<unsigned>& masks, const ErrorLog& errors) {
  const unsigned long first = NextRequest(display);
  for (const ArrowKeyCode& key : keys)
    for (unsigned mask : masks)
      XGrabKey(display, key.keycode, mask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  return errors.count_since(first, BadAccess);
}

void release_keys(Display* display, Window root, const std::vector<ArrowKeyCode>& keys) {
  for (const ArrowKeyCode& key : keys)
    XUngrabKey(display, key.keycode, AnyModifier, root);
  XFlush(display);
}

namespace {

bool among(const std::vector<ArrowKeyCode>& keys, const std::vector<unsigned>& masks,
           KeyCode keycode, unsigned mask) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const ArrowKeyCode& k) { return k.keycode == keycode; }) &&
         std::find(masks.begin(), masks.end(), mask) != masks.end();
}

} // namespace

int move_grabs(Display* display, Window root, const std::vector<ArrowKeyCode>& held_keys,
               const std::vector<unsigned>& held_masks, const std::vector<ArrowKeyCode>& keys,
               const std::vector<unsigned>& masks, const ErrorLog& errors) {
  // A grab this connection holds is replaced within the one request, never let go in between.
  const int refused = grab_keys(display, root, keys, masks, errors);
  for (const ArrowKeyCode& key : held_keys)
    for (unsigned mask : held_masks)
      if (!among(keys, masks, key.keycode, mask))
        XUngrabKey(display, key.keycode, mask, root);
  XFlush(display);
  return refused;
}

} // namespace lt::x11
