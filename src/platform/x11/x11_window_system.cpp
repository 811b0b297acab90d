// The window list over X11: the window manager's client list (EWMH) read through XCB.
//
// XCB rather than Xlib: errors come back per request instead of through Xlib's process-wide error
// handler (which the GTK shell and the key listener own), so a client window that vanishes while
// it is being listed only drops that one window. All requests for all clients are sent before the
// first reply is read, which keeps a list of 50 windows to a few milliseconds.
#include "platform/x11_window_system.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace lt {
namespace {

template <typename T> struct FreeReply {
  void operator()(T* p) const { std::free(p); }
};
template <typename T> using ReplyPtr = std::unique_ptr<T, FreeReply<T>>;

// The reply to `cookie`, or none. An error (a window that vanished since it was listed) is
// taken here and dropped; left to XCB it would wait in the connection's event queue, which this
// connection never reads, for as long as the host runs.
template <typename Reply, typename Cookie>
ReplyPtr<Reply> reply_to(Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                         xcb_connection_t* conn, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  ReplyPtr<Reply> reply(read(conn, cookie, &error));
  std::free(error);
  return reply;
}

enum AtomId : std::size_t {
  CLIENT_LIST_STACKING,
  CLIENT_LIST,
  WM_PID,
  WM_WINDOW_TYPE,
  TYPE_DESKTOP,
  TYPE_DOCK,
  TYPE_NORMAL,
  TYPE_DIALOG,
  WM_STATE,
  STATE_HIDDEN,
  STATE_ABOVE,
  WM_DESKTOP,
  CURRENT_DESKTOP,
  FRAME_EXTENTS,
  ATOM_COUNT
};

constexpr std::array<std::string_view, ATOM_COUNT> ATOM_NAMES = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_DESKTOP",
    "_NET_CURRENT_DESKTOP",
    "_NET_FRAME_EXTENTS",
};

constexpr std::uint32_t ALL_DESKTOPS = 0xFFFFFFFF;

// The 32-bit items of a property reply (empty when absent or of another format).
std::vector<std::uint32_t> cardinals(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 32)
    return {};
  auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  int count = xcb_get_property_value_length(reply) / 4;
  return std::vector<std::uint32_t>(data, data + std::max(count, 0));
}

class X11WindowSystem final : public WindowSystem {
public:
  explicit X11WindowSystem(double scale) : scale_(scale > 0 ? scale : 1.0) {}
  ~X11WindowSystem() override {
    if (conn_)
      xcb_disconnect(conn_);
  }

  std::optional<std::vector<WindowListEntry>> list_windows() override {
    std::lock_guard guard(lock_);
    if (!connect())
      return std::nullopt;
    auto list = read_list();
    if (xcb_connection_has_error(conn_)) {
      // The server went away mid-list: start over with a new connection next time.
      xcb_disconnect(conn_);
      conn_ = nullptr;
      return std::nullopt;
    }
    return list;
  }

private:
  bool connect() {
    if (conn_)
      return true;
    int screen_number = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(conn)) {
      xcb_disconnect(conn);
      return false;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screen_number && it.rem; ++i)
      xcb_screen_next(&it);
    if (!it.rem) {
      xcb_disconnect(conn);
      return false;
    }
    root_ = it.data->root;
    std::array<xcb_intern_atom_cookie_t, ATOM_COUNT> cookies{};
    for (std::size_t i = 0; i < ATOM_COUNT; ++i)
      cookies[i] = xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(ATOM_NAMES[i].size()),
                                   ATOM_NAMES[i].data());
    for (std::size_t i = 0; i < ATOM_COUNT; ++i) {
      auto reply = reply_to(xcb_intern_atom_reply, conn, cookies[i]);
      atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    conn_ = conn;
    return true;
  }

  xcb_get_property_cookie_t ask(xcb_window_t window, AtomId property, xcb_atom_t type,
                                std::uint32_t longs = 1024) {
    return xcb_get_property(conn_, 0, window, atoms_[property], type, 0, longs);
  }
  ReplyPtr<xcb_get_property_reply_t> answer(xcb_get_property_cookie_t cookie) {
    return reply_to(xcb_get_property_reply, conn_, cookie);
  }

  // The window manager's clients front to back: the stacking list is bottom to top; a window
  // manager without it gives at least the plain client list (in mapping order).
  std::vector<xcb_window_t> clients() {
    auto stacking = cardinals(answer(ask(root_, CLIENT_LIST_STACKING, XCB_ATOM_WINDOW)).get());
    if (!stacking.empty()) {
      std::reverse(stacking.begin(), stacking.end());
      return {stacking.begin(), stacking.end()};
    }
    auto plain = cardinals(answer(ask(root_, CLIENT_LIST, XCB_ATOM_WINDOW)).get());
    return {plain.begin(), plain.end()};
  }

  struct Pending {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t pid, type, state, desktop, frame;
  };

  std::vector<WindowListEntry> read_list() {
    auto current = cardinals(answer(ask(root_, CURRENT_DESKTOP, XCB_ATOM_CARDINAL)).get());
    std::optional<std::uint32_t> current_desktop;
    if (!current.empty())
      current_desktop = current[0];

    std::vector<Pending> pending;
    for (xcb_window_t window : clients()) {
      pending.push_back(
          {window, xcb_get_window_attributes(conn_, window), xcb_get_geometry(conn_, window),
           xcb_translate_coordinates(conn_, window, root_, 0, 0),
           ask(window, WM_PID, XCB_ATOM_CARDINAL), ask(window, WM_WINDOW_TYPE, XCB_ATOM_ATOM),
           ask(window, WM_STATE, XCB_ATOM_ATOM), ask(window, WM_DESKTOP, XCB_ATOM_CARDINAL),
           ask(window, FRAME_EXTENTS, XCB_ATOM_CARDINAL)});
    }

    std::vector<WindowListEntry> list;
    for (const Pending& p : pending) {
      auto attributes = reply_to(xcb_get_window_attributes_reply, conn_, p.attributes);
      auto geometry = reply_to(xcb_get_geometry_reply, conn_, p.geometry);
      auto origin = reply_to(xcb_translate_coordinates_reply, conn_, p.origin);
      auto pid = cardinals(answer(p.pid).get());
      auto types = cardinals(answer(p.type).get());
      auto states = cardinals(answer(p.state).get());
      auto desktop = cardinals(answer(p.desktop).get());
      auto frame = cardinals(answer(p.frame).get());
      if (!attributes)
        continue; // gone while it was being listed

      auto has = [](const std::vector<std::uint32_t>& items, xcb_atom_t atom) {
        return atom != XCB_ATOM_NONE && std::find(items.begin(), items.end(), atom) != items.end();
      };
      if (has(types, atoms_[TYPE_DESKTOP]))
        continue; // the desktop background is not a window of any application

      WindowListEntry entry;
      if (!pid.empty())
        entry.owner_pid = static_cast<std::int64_t>(pid[0]);
      entry.layer = layer_of(types, has(states, atoms_[STATE_ABOVE]));
      if (geometry && origin) {
        double left = 0, right = 0, top = 0, bottom = 0;
        if (frame.size() >= 4) {
          left = frame[0], right = frame[1], top = frame[2], bottom = frame[3];
        }
        entry.bounds = Bounds{(origin->dst_x - left) / scale_, (origin->dst_y - top) / scale_,
                              (geometry->width + left + right) / scale_,
                              (geometry->height + top + bottom) / scale_};
      }
      entry.number = static_cast<std::int64_t>(p.window);
      // A minimised window is unmapped and hidden; one on another desktop is only unmapped, so
      // the desktop is compared as well.
      bool on_desktop = desktop.empty() || !current_desktop || desktop[0] == ALL_DESKTOPS ||
                        desktop[0] == *current_desktop;
      entry.on_screen = attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                        !has(states, atoms_[STATE_HIDDEN]) && on_desktop;
      list.push_back(entry);
    }
    return list;
  }

  // The first type a window names is its kind. Ordinary windows (typed normal or dialog, or
  // untyped as xterm is) are on the normal layer unless kept above; docks on the dock layer;
  // everything else (utility, toolbar, menu, splash and notification windows) floats.
  std::int64_t layer_of(const std::vector<std::uint32_t>& types, bool above) const {
    if (!types.empty() && types[0] == atoms_[TYPE_DOCK])
      return DOCK_WINDOW_LAYER;
    bool ordinary =
        types.empty() || types[0] == atoms_[TYPE_NORMAL] || types[0] == atoms_[TYPE_DIALOG];
    return ordinary && !above ? NORMAL_WINDOW_LAYER : FLOATING_WINDOW_LAYER;
  }

  std::mutex lock_;
  double scale_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  std::array<xcb_atom_t, ATOM_COUNT> atoms_{};
};

} // namespace

std::shared_ptr<WindowSystem> make_x11_window_system(double scale_factor) {
  return std::make_shared<X11WindowSystem>(scale_factor);
}

} // namespace lt
