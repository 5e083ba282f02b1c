#include "app/cursor.hpp"

#include <SDL.h>

namespace app {

std::pair<float, float> pointer_in_points(int px, int py, float left, float top,
                                          float factor) noexcept {
  return {(static_cast<float>(px) - left * factor) / factor,
          (static_cast<float>(py) - top * factor) / factor};
}

std::optional<std::pair<float, float>> pointer_position() {
  SDL_Window *window = SDL_GL_GetCurrentWindow();
  if (window == nullptr)
    return std::nullopt;
  int px = 0;
  int py = 0;
  SDL_GetGlobalMouseState(&px, &py);
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int drawable = 0;
  int drawable_height = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  SDL_GL_GetDrawableSize(window, &drawable, &drawable_height);
  if (width <= 0 || drawable <= 0)
    return std::nullopt;
  const float factor = static_cast<float>(drawable) / static_cast<float>(width);
  return pointer_in_points(px, py, static_cast<float>(x) / factor, static_cast<float>(y) / factor,
                           factor);
}

bool caps_lock_on() { return (SDL_GetModState() & KMOD_CAPS) != 0; }

} // namespace app
