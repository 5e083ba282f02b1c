/*
 * Turns the desktop pointer position into points relative to the window's client area. A pointer
 * source gives desktop pixels and an area source gives the window's origin and scale;
 * PointerPosition asks both on each call and combines them. A source can be wrapped so that
 * several callers within a short time share one system read.
 */
#include "app/cursor.hpp"

#include "app/app_logger.hpp"

#include <SDL.h>
#include <fmt/format.h>

namespace app {

// With px 300, left 50 and factor 2 this gives (300 - 100) / 2 = 100 points.
std::pair<float, float> pointer_in_points(int px, int py, float left, float top,
                                          float factor) noexcept {
  return {(static_cast<float>(px) - left * factor) / factor,
          (static_cast<float>(py) - top * factor) / factor};
}

PointerPosition::PointerPosition(PointerSource pointer, ClientAreaSource area, Warn warn)
    : pointer_(std::move(pointer)), area_(std::move(area)), warn_(std::move(warn)) {
  if (!warn_)
    warn_ = [](std::string_view message) {
      log(LogLevel::Warn, "sorvanta::cursor::platform", message);
    };
}

PointerSource shared_reading(PointerSource source, std::chrono::steady_clock::duration window,
                             std::function<std::chrono::steady_clock::time_point()> now) {
  if (!now)
    now = [] { return std::chrono::steady_clock::now(); };
  struct Kept {
    std::optional<DesktopPointer> reading;
    std::chrono::steady_clock::time_point taken;
  };
  // The kept reading sits behind a shared_ptr, so copies of the returned function share it.
  // Nothing locks it, so the copies belong on one thread.
  return [source = std::move(source), window, now = std::move(now),
          kept = std::make_shared<Kept>()]() -> std::expected<DesktopPointer, PointerFault> {
    const auto at = now();
    if (kept->reading && at - kept->taken < window)
      return *kept->reading;
    auto read = source();
    // A failed read clears the kept one, so the next call asks the source again at once.
    kept->reading = read ? std::optional(*read) : std::nullopt;
    kept->taken = at;
    return read;
  };
}

std::optional<std::pair<float, float>> PointerPosition::operator()() {
  const auto pointer = pointer_();
  if (!pointer) {
    if (!std::exchange(warned_, true))
      warn_(fmt::format("couldn't read the pointer position: [{}] {}", pointer.error().code,
                        pointer.error().message));
    return std::nullopt;
  }
  // A good read rearms the warning: each unbroken run of failures is reported once, not every
  // frame.
  warned_ = false;
  const auto area = area_();
  if (!area)
    return std::nullopt;
  return pointer_in_points(pointer->x, pointer->y, area->left, area->top, area->factor);
}

std::optional<ClientArea> window_client_area() {
  SDL_Window *window = SDL_GL_GetCurrentWindow();
  if (window == nullptr)
    return std::nullopt;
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
  // A window 800 wide with a drawable of 1600 has factor 2, and x 200 becomes left 100. The width
  // also guards this division.
  const float factor = static_cast<float>(drawable) / static_cast<float>(width);
  return ClientArea{static_cast<float>(x) / factor, static_cast<float>(y) / factor, factor};
}

bool caps_lock_on(const PointerSource &pointer) {
  if (const auto read = pointer())
    return read->caps_lock;
  // The keyboard state known to SDL stands in when the pointer source fails.
  return (SDL_GetModState() & KMOD_CAPS) != 0;
}

} // namespace app
