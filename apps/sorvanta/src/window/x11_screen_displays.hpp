#pragma once
// The windowing facility's displays for the screen colour picker: SDL's displays in its order,
// each with its bounds in pixels (a display whose bounds SDL cannot tell is left out). Offered
// only when the window is a native X11 window, the one kind of window the X11 capture serves.

#include "app/screen_color.hpp"

#include <functional>
#include <vector>

struct SDL_Window;

namespace app {

// Empty unless `window` is an X11 window.
[[nodiscard]] std::function<std::vector<DisplayGeometry>()> x11_display_list(SDL_Window *window);

} // namespace app
