/*
 * Opens the clipboard's private X connections and waits on them with a timeout. Xlib has one error
 * handler per process, so the open displays are kept in a list shared under a mutex, and the
 * handler uses it to tell their errors from those of other connections.
 */
#include "x11_clipboard_connection.hpp"

#include <poll.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace app {

namespace {

std::mutex g_error_mutex;
std::vector<Display *> g_our_displays;
XErrorHandler g_previous_handler = nullptr;
bool g_handler_installed = false;

// The previous handler is called after the lock is released, so foreign code does not run under
// g_error_mutex.
int on_x_error(Display *display, XErrorEvent *error) {
  XErrorHandler previous = nullptr;
  {
    const std::lock_guard lock(g_error_mutex);
    if (std::ranges::find(g_our_displays, display) != g_our_displays.end())
      return 0;
    previous = g_previous_handler;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

void adopt_errors_of(Display *display) {
  const std::lock_guard lock(g_error_mutex);
  g_our_displays.push_back(display);
  // Installed once: a second installation would record on_x_error as its own predecessor, and a
  // foreign error would then recurse without end.
  if (!g_handler_installed) {
    g_previous_handler = XSetErrorHandler(on_x_error);
    g_handler_installed = true;
  }
}

void forget_errors_of(Display *display) {
  const std::lock_guard lock(g_error_mutex);
  std::erase(g_our_displays, display);
}

} // namespace

std::unique_ptr<X11Connection> X11Connection::open() {
  XInitThreads();
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return nullptr;
  // Adopted before the first request, so an error from creating the window is already covered.
  adopt_errors_of(display);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // The reader learns of INCR chunks through property changes on its own window.
  XSelectInput(display, window, PropertyChangeMask);
  XFlush(display);
  return std::unique_ptr<X11Connection>(new X11Connection(display, window));
}

// Closing can still deliver errors of earlier requests, so the display is forgotten only
// afterwards.
X11Connection::~X11Connection() {
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
  forget_errors_of(display_);
}

Atom X11Connection::atom(const char *name) const { return XInternAtom(display_, name, False); }

int X11Connection::fd() const { return ConnectionNumber(display_); }

std::optional<XEvent> X11Connection::next_event(std::chrono::milliseconds timeout,
                                                const std::function<void()> &idle) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // XPending also sees events Xlib has already buffered, which a poll of the descriptor would
  // miss. An event already there is returned even with a zero timeout.
  while (XPending(display_) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    // With idle given, the wait is cut into steps of at most 5 ms: 12 ms left gives waits of about
    // 5, 5 and 2.
    pollfd wait{fd(), POLLIN, 0};
    ::poll(&wait, 1, idle ? int(std::min<long>(left.count(), 5)) : int(left.count()));
    if (idle)
      idle();
  }
  XEvent event;
  XNextEvent(display_, &event);
  return event;
}

} // namespace app
