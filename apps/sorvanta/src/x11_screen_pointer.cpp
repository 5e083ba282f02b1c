/*
 * Reads the pointer through a connection opened on first use and kept in state that the returned
 * source owns.
 */
#include "x11_screen_pointer.hpp"

#include "x11_clipboard_connection.hpp"

#include <cerrno>
#include <memory>

namespace app {

namespace {

// A failed attempt is remembered as well, so later reads repeat its error without trying to
// connect again.
struct PointerConnection {
  bool tried = false;
  int open_error = 0;
  std::unique_ptr<X11Connection> connection;
};

std::expected<DesktopPointer, PointerFault> query_pointer(PointerConnection &state) {
  if (!state.tried) {
    state.tried = true;
    // Cleared so that an older error is not reported as the cause of a failed open.
    errno = 0;
    state.connection = X11Connection::open();
    state.open_error = errno;
  }
  if (!state.connection)
    return std::unexpected(PointerFault{state.open_error, "no X server answers on DISPLAY"});
  Display *display = state.connection->display();
  Window root = None;
  Window child = None;
  int root_x = 0;
  int root_y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y,
                     &window_x, &window_y, &mask))
    return std::unexpected(PointerFault{0, "the pointer is on another X screen"});
  return DesktopPointer{root_x, root_y, (mask & LockMask) != 0};
}

} // namespace

// The state is shared, so copies of the source use one connection and one remembered attempt.
PointerSource x11_pointer_source() {
  return [state = std::make_shared<PointerConnection>()] { return query_pointer(*state); };
}

} // namespace app
