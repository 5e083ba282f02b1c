/*
 * Gives placement code a set of calls on an SDL window that speak of the outer frame, while SDL
 * itself speaks of the client area; the borders are added when reading and taken off when moving.
 * Coordinates are computed in 64 bits and refused when they do not fit an int. Separately, the X11
 * window tree is searched to tell whether a window is a top-level one.
 */
#include "sdl_window_placement.hpp"

#include "x11_clipboard_connection.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace app {

namespace {

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// None where the window system does not report them (a borderless window has none anyway).
Borders borders_of(SDL_Window *window) {
  Borders b;
  if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0)
    return {};
  return b;
}

bool fits_int(std::int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// One edge out of range voids the whole rectangle, so callers get no clipped or wrapped
// coordinates.
std::optional<ScreenRect> screen_rect(std::int64_t left, std::int64_t top, std::int64_t right,
                                      std::int64_t bottom) {
  if (!fits_int(left) || !fits_int(top) || !fits_int(right) || !fits_int(bottom))
    return std::nullopt;
  return ScreenRect{std::int32_t(left), std::int32_t(top), std::int32_t(right),
                    std::int32_t(bottom)};
}

// Right and bottom are exclusive: x 1920 with a width of 1920 gives a right edge of 3840. The sum
// is widened first, as it may exceed an int.
std::optional<ScreenRect> rect_of(const SDL_Rect &r) {
  return screen_rect(r.x, r.y, std::int64_t(r.x) + r.w, std::int64_t(r.y) + r.h);
}

std::optional<WindowFlags> flags_of(SDL_Window *window) {
  if (window == nullptr)
    return std::nullopt;
  const Uint32 flags = SDL_GetWindowFlags(window);
  // SDL flags the absence of a border, so the first member is the negation: true for a window that
  // has one.
  return WindowFlags{(flags & SDL_WINDOW_BORDERLESS) == 0, (flags & SDL_WINDOW_MAXIMIZED) != 0};
}

// The client area grown by the borders. A client at (100, 130) of 800 x 600 with a top border of
// 30 and the others 1 gives left 99, top 100, right 901, bottom 731.
std::optional<ScreenRect> frame_rect(SDL_Window *window) {
  SDL_Rect client{};
  SDL_GetWindowPosition(window, &client.x, &client.y);
  SDL_GetWindowSize(window, &client.w, &client.h);
  const Borders b = borders_of(window);
  return screen_rect(std::int64_t(client.x) - b.left, std::int64_t(client.y) - b.top,
                     std::int64_t(client.x) + client.w + b.right,
                     std::int64_t(client.y) + client.h + b.bottom);
}

// The whole display that SDL assigns to the window, and the part that panels and docks leave free.
// If either cannot be had there is no result at all.
std::optional<DisplayAreas> display_areas_of(SDL_Window *window) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds{};
  SDL_Rect usable{};
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 ||
      SDL_GetDisplayUsableBounds(display, &usable) != 0)
    return std::nullopt;
  const auto monitor = rect_of(bounds);
  const auto work_area = rect_of(usable);
  if (!monitor || !work_area)
    return std::nullopt;
  return DisplayAreas{*monitor, *work_area};
}

// SDL places and sizes the client area: the frame's rectangle less the borders.
void move_frame(SDL_Window *window, const ScreenRect &target,
                const std::function<void()> &repaint) {
  const Borders b = borders_of(window);
  // The reverse of frame_rect: the frame 99, 100, 901, 731 with those borders gives back 800 x 600
  // at (100, 130).
  const std::int64_t width = std::int64_t(target.right) - target.left - b.left - b.right;
  const std::int64_t height = std::int64_t(target.bottom) - target.top - b.top - b.bottom;
  const std::int64_t x = std::int64_t(target.left) + b.left;
  const std::int64_t y = std::int64_t(target.top) + b.top;
  // A target no larger than its borders leaves no client area. Such a target, or one out of range,
  // leaves the window as it is and asks for no repaint.
  if (width <= 0 || height <= 0 || !fits_int(width) || !fits_int(height) || !fits_int(x) ||
      !fits_int(y))
    return;
  SDL_SetWindowPosition(window, int(x), int(y));
  SDL_SetWindowSize(window, int(width), int(height));
  if (repaint)
    repaint();
}

struct WindowTree {
  ::Window root = 0;
  std::vector<::Window> children;
};

std::optional<WindowTree> query_tree(Display *display, ::Window window) {
  WindowTree tree;
  ::Window parent = 0;
  ::Window *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &tree.root, &parent, &children, &count) == 0)
    return std::nullopt;
  // Xlib allocates the list and gives null for a window without children. The ids are copied so
  // that the list can be freed here.
  if (children != nullptr) {
    tree.children.assign(children, children + count);
    XFree(children);
  }
  return tree;
}

// Whether `wanted` is among the children of `parent` (and, with `depth` 1, theirs).
bool among_children(Display *display, ::Window parent, ::Window wanted, int depth) {
  // A window that has gone since its parent was listed gives no tree; it counts as not holding
  // `wanted`, and the search goes on with its siblings.
  const auto tree = query_tree(display, parent);
  if (!tree)
    return false;
  return std::ranges::any_of(tree->children, [&](::Window child) {
    return child == wanted || (depth > 0 && among_children(display, child, wanted, depth - 1));
  });
}

} // namespace

// The calls keep the bare window pointer, so they must not be used after the window is destroyed.
// An empty `repaint` is allowed.
WindowCalls sdl_window_calls(SDL_Window *window, std::function<void()> repaint) {
  WindowCalls calls;
  calls.flags = [window] { return flags_of(window); };
  calls.remove_border = [window] { SDL_SetWindowBordered(window, SDL_FALSE); };
  calls.window_rect = [window] { return frame_rect(window); };
  calls.display_areas = [window] { return display_areas_of(window); };
  calls.move_to = [window, repaint = std::move(repaint)](const ScreenRect &target) {
    move_frame(window, target, repaint);
  };
  return calls;
}

// Gives back the same pointer or null. A window manager often puts a window inside a frame of its
// own, so `wanted` may be a child of the root or one level below; anything deeper is not taken as
// top-level.
SDL_Window *find_top_level_window(SDL_Window *window) {
  SDL_SysWMinfo info;
  // SDL compares this version with its own before it fills the structure, so it has to be set
  // before the call.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  // A connection of our own: a window of the tree that goes away while it is walked makes the
  // server report an error, which this connection drops instead of ending the process.
  const auto connection = X11Connection::open();
  if (!connection)
    return nullptr;
  Display *display = connection->display();
  const ::Window wanted = info.info.x11.window;
  // Queried for the root of the window's own screen, where the search starts; its children are not
  // used.
  const auto own = query_tree(display, wanted);
  return own && among_children(display, own->root, wanted, 1) ? window : nullptr;
}

} // namespace app
