#pragma once
// The window placement's calls served by SDL: the flags word for the frame and the maximised
// state, the window's rectangle with its frame (SDL's borders where the window system reports
// them), and the window's display with its usable area. The top-level lookup asks the X server:
// a window manager reparents a top-level window into a frame of its own, so the window is looked
// for among the root window's children and theirs. A window that is not an X11 window (SDL's
// offscreen driver) has no such handle and is never found.
//
// Main thread only, as SDL's window calls are.

#include "app/window_placement.hpp"

#include <functional>

struct SDL_Window;

namespace app {

// `repaint` is asked for after every move.
[[nodiscard]] WindowCalls sdl_window_calls(SDL_Window *window, std::function<void()> repaint);

// The window when it is a live top-level window of the X display, else nullptr.
[[nodiscard]] SDL_Window *find_top_level_window(SDL_Window *window);

} // namespace app
