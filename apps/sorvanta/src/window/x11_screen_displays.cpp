/*
 * Lists SDL's displays for the colour picker, handing out the listing function only for X11
 * windows so that an empty function means no support.
 */
#include "x11_screen_displays.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

namespace app {

namespace {

std::vector<DisplayGeometry> sdl_displays() {
  std::vector<DisplayGeometry> out;
  const int count = SDL_GetNumVideoDisplays();
  for (int index = 0; index < count; ++index) {
    SDL_Rect bounds{};
    // The id is SDL's index: with display 0 left out, the next one is still 1.
    if (SDL_GetDisplayBounds(index, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
      continue;
    out.push_back({static_cast<std::uint32_t>(index), bounds.x, bounds.y,
                   static_cast<std::uint32_t>(bounds.w), static_cast<std::uint32_t>(bounds.h)});
  }
  return out;
}

} // namespace

std::function<std::vector<DisplayGeometry>()> x11_display_list(SDL_Window *window) {
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before the query.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11)
    return {};
  return sdl_displays;
}

} // namespace app
