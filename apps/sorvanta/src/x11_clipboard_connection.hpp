#pragma once
// One Xlib connection of the image clipboard with its own hidden window. The reader and the
// owner thread each keep one, so neither touches SDL's connection or waits on its event loop.
// Errors the server reports on these connections (a requestor window that went away in the
// middle of a transfer) are dropped instead of ending the process through Xlib's default
// handler; errors on every other connection still reach the handler installed before ours.

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace app {

class X11Connection {
public:
  // None when no X server answers on DISPLAY.
  [[nodiscard]] static std::unique_ptr<X11Connection> open();
  ~X11Connection();
  X11Connection(const X11Connection &) = delete;
  X11Connection &operator=(const X11Connection &) = delete;

  [[nodiscard]] Display *display() const noexcept { return display_; }
  [[nodiscard]] Window window() const noexcept { return window_; }
  [[nodiscard]] Atom atom(const char *name) const;
  [[nodiscard]] int fd() const;
  // The next event of this connection, or none when nothing arrives within the timeout; while it
  // waits, idle (when given) is called every few milliseconds.
  [[nodiscard]] std::optional<XEvent> next_event(std::chrono::milliseconds timeout,
                                                 const std::function<void()> &idle = {});

private:
  X11Connection(Display *display, Window window) : display_(display), window_(window) {}
  Display *display_;
  Window window_;
};

} // namespace app
