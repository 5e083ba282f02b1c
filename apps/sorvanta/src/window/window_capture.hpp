#pragma once
// The window's picture as drawn into the back buffer, read after the frame is rendered and
// before it is presented: rows from the top, 8-bit RGBA, opaque.

#include "app/control_window_state.hpp"

struct SDL_Window;

namespace app {

[[nodiscard]] CapturedImage capture_window(SDL_Window *window, std::uint64_t serial);
// Takes the captures the screenshot timers asked for this frame; the next logic pass receives
// them.
void take_requested_captures(ControlWindowState &state, SDL_Window *window);

} // namespace app
