// Windows for the desktop tests, from one process.
//
//   desk_windows terminal X,Y,W,H [X,Y,W,H ...] -- COMMAND [ARGS...]
//       one ordinary window per rectangle, all owned by this process (as one terminal program
//       shows all its windows), and COMMAND as its child; ends when the child ends.
//   desk_windows dock HEIGHT
//       a dock across the top of the screen that reserves HEIGHT pixels (the desktop's work area
//       shrinks by it); runs until it is ended.
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* conn, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

void set_cardinals(xcb_connection_t* conn, xcb_window_t w, const char* name,
                   const std::vector<std::uint32_t>& values) {
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, atom(conn, name), XCB_ATOM_CARDINAL, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
}

xcb_window_t make_window(xcb_connection_t* conn, xcb_screen_t* screen, int x, int y, int w, int h,
                         const std::string& title) {
  xcb_window_t win = xcb_generate_id(conn);
  const std::uint32_t values[] = {screen->white_pixel};
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, win, screen->root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                    static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  set_cardinals(conn, win, "_NET_WM_PID", {static_cast<std::uint32_t>(getpid())});
  // Placed where asked (user-specified position and size), not where the window manager likes.
  std::uint32_t hints[18] = {};
  hints[0] = 1 | 2; // USPosition | USSize
  hints[1] = static_cast<std::uint32_t>(x), hints[2] = static_cast<std::uint32_t>(y);
  hints[3] = static_cast<std::uint32_t>(w), hints[4] = static_cast<std::uint32_t>(h);
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  return win;
}

int usage() {
  std::fprintf(stderr, "usage: desk_windows terminal X,Y,W,H... -- COMMAND... | dock HEIGHT\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return usage();
  const std::string mode = argv[1];
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(conn))
    return 1;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number && it.rem; ++i)
    xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  if (mode == "dock") {
    const int height = std::atoi(argv[2]);
    xcb_window_t dock = make_window(conn, screen, 0, 0, screen->width_in_pixels, height, "dock");
    xcb_atom_t dock_type = atom(conn, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, dock, atom(conn, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dock_type);
    const auto h = static_cast<std::uint32_t>(height);
    set_cardinals(conn, dock, "_NET_WM_STRUT", {0, 0, h, 0});
    set_cardinals(conn, dock, "_NET_WM_STRUT_PARTIAL",
                  {0, 0, h, 0, 0, 0, 0, 0, 0, screen->width_in_pixels - 1u, 0, 0});
    xcb_map_window(conn, dock);
    xcb_flush(conn);
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn))
      std::free(event);
    return 0;
  }
  if (mode != "terminal")
    return usage();

  int arg = 2;
  int count = 0;
  for (; arg < argc && std::strcmp(argv[arg], "--") != 0; ++arg) {
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(argv[arg], "%d,%d,%d,%d", &x, &y, &w, &h) != 4)
      return usage();
    xcb_map_window(conn, make_window(conn, screen, x, y, w, h, "window " + std::to_string(++count)));
  }
  if (arg + 1 >= argc)
    return usage();
  xcb_flush(conn);

  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[arg + 1], argv + arg + 1);
    _exit(127);
  }
  // The windows live as long as the child; the X connection is read so that the server never
  // waits on this client.
  while (waitpid(child, nullptr, WNOHANG) == 0) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn))
      std::free(event);
    if (xcb_connection_has_error(conn))
      break;
    usleep(50000);
  }
  xcb_disconnect(conn);
  return 0;
}
