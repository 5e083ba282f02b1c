#include "sdl_window_controls.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace app {

SdlWindowControls::SdlWindowControls(SDL_Window *window, std::function<void()> wake)
    : window_(window), wake_(std::move(wake)) {}

void SdlWindowControls::begin_move() {
  if (move_ || is_maximized())
    return;
  Move move{};
  SDL_GetGlobalMouseState(&move.pointer_x, &move.pointer_y);
  SDL_GetWindowPosition(window_, &move.window_x, &move.window_y);
  move_ = move;
}

void SdlWindowControls::set_minimized() { SDL_MinimizeWindow(window_); }

void SdlWindowControls::set_maximized(bool maximized) {
  if (maximized)
    SDL_MaximizeWindow(window_);
  else
    SDL_RestoreWindow(window_);
}

bool SdlWindowControls::is_maximized() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

void SdlWindowControls::set_default_cursor() { SDL_SetCursor(SDL_GetDefaultCursor()); }

void SdlWindowControls::request_repaint() {
  if (wake_)
    wake_();
}

void SdlWindowControls::request_repaint_after(double seconds) {
  const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 3.6e6) : 0.0;
  const std::uint64_t at = SDL_GetTicks64() + static_cast<std::uint64_t>(ms);
  if (!repaint_at_ || at < *repaint_at_)
    repaint_at_ = at;
}

void SdlWindowControls::follow_move() {
  if (repaint_at_ && SDL_GetTicks64() >= *repaint_at_)
    repaint_at_.reset();
  if (!move_)
    return;
  int x = 0;
  int y = 0;
  const Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
  if ((buttons & SDL_BUTTON_LMASK) == 0) {
    move_.reset();
    return;
  }
  SDL_SetWindowPosition(window_, move_->window_x + x - move_->pointer_x,
                        move_->window_y + y - move_->pointer_y);
}

int SdlWindowControls::wait_ms(int longest) const {
  if (move_)
    return std::min(longest, 16);
  if (!repaint_at_)
    return longest;
  const std::uint64_t now = SDL_GetTicks64();
  const std::uint64_t left = *repaint_at_ > now ? *repaint_at_ - now : 0;
  return static_cast<int>(std::min<std::uint64_t>(left, std::uint64_t(longest)));
}

} // namespace app
