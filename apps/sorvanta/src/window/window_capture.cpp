/*
 * Reads the drawn frame back through OpenGL and answers queued screenshot requests with it,
 * pairing each picture with its request's serial.
 */
#include "window_capture.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

namespace app {

CapturedImage capture_window(SDL_Window *window, std::uint64_t serial) {
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  CapturedImage image{
      serial, std::uint32_t(std::max(width, 0)), std::uint32_t(std::max(height, 0)), {}};
  const std::size_t stride = std::size_t(image.width) * 4;
  std::vector<std::uint8_t> rows(stride * image.height);
  // Pack alignment is state of the GL context, so it is set here to match the unpadded stride.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL reads from the bottom row up.
  image.rgba.resize(rows.size());
  // With a height of 3, output rows 0, 1 and 2 come from read rows 2, 1 and 0.
  for (std::size_t y = 0; y < image.height; ++y)
    std::copy_n(rows.begin() + std::ptrdiff_t((image.height - 1 - y) * stride), stride,
                image.rgba.begin() + std::ptrdiff_t(y * stride));
  for (std::size_t i = 3; i < image.rgba.size(); i += 4)
    image.rgba[i] = 255;
  return image;
}

void take_requested_captures(ControlWindowState &state, SDL_Window *window) {
  // The exchange empties the queue, so a request is answered once.
  for (const std::uint64_t serial : std::exchange(state.screenshot_commands, {}))
    state.screenshot_events.push_back(capture_window(window, serial));
}

} // namespace app
