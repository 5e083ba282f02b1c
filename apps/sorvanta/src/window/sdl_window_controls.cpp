/*
 * Serves the title bar's requests on an SDL window. Some go straight to SDL, while a window move
 * and a delayed repaint are only noted and carried out by the frame loop, which calls wait_ms
 * before it waits and follow_move after the events. The resize edges work apart from that: SDL
 * asks a callback what lies under the pointer.
 */
#include "sdl_window_controls.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

SDL_HitTestResult hit_result(ResizeEdge edge) {
  switch (edge) {
  case ResizeEdge::Top:
    return SDL_HITTEST_RESIZE_TOP;
  case ResizeEdge::Bottom:
    return SDL_HITTEST_RESIZE_BOTTOM;
  case ResizeEdge::Left:
    return SDL_HITTEST_RESIZE_LEFT;
  case ResizeEdge::Right:
    return SDL_HITTEST_RESIZE_RIGHT;
  case ResizeEdge::TopLeft:
    return SDL_HITTEST_RESIZE_TOPLEFT;
  case ResizeEdge::TopRight:
    return SDL_HITTEST_RESIZE_TOPRIGHT;
  case ResizeEdge::BottomLeft:
    return SDL_HITTEST_RESIZE_BOTTOMLEFT;
  case ResizeEdge::BottomRight:
    return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  }
  return SDL_HITTEST_NORMAL;
}

// Reads the size and state afresh at each query, since both change while the callback stays
// installed. Full screen counts as maximised here, so it has no handles either.
SDL_HitTestResult edge_hit_test(SDL_Window *window, const SDL_Point *at, void *) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window, &width, &height);
  const bool maximized =
      (SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0;
  const auto edge = resize_edge_at(at->x, at->y, width, height, maximized);
  return edge ? hit_result(*edge) : SDL_HITTEST_NORMAL;
}

} // namespace

std::optional<ResizeEdge> resize_edge_at(int x, int y, int width, int height,
                                         bool maximized) noexcept {
  if (maximized || x < 0 || y < 0 || x >= width || y >= height)
    return std::nullopt;
  const bool left = x < kResizeEdgeWidth;
  // Both strips are kResizeEdgeWidth wide: at a width of 800 the left one is x 0 to 5 and the
  // right one 794 to 799.
  const bool right = x >= width - kResizeEdgeWidth;
  const bool top = y < kResizeEdgeWidth;
  const bool bottom = y >= height - kResizeEdgeWidth;
  // Corners come before edges, because a point such as (3, 2) also satisfies the single tests for
  // top and left.
  if (top && left)
    return ResizeEdge::TopLeft;
  if (top && right)
    return ResizeEdge::TopRight;
  if (bottom && left)
    return ResizeEdge::BottomLeft;
  if (bottom && right)
    return ResizeEdge::BottomRight;
  if (top)
    return ResizeEdge::Top;
  if (bottom)
    return ResizeEdge::Bottom;
  if (left)
    return ResizeEdge::Left;
  if (right)
    return ResizeEdge::Right;
  return std::nullopt;
}

void SdlWindowControls::enable_resize_edges() {
  // Refused where the video driver has no hit test (the window then keeps its size).
  (void)SDL_SetWindowHitTest(window_, edge_hit_test, nullptr);
}

SdlWindowControls::SdlWindowControls(SDL_Window *window, std::function<void()> wake)
    : window_(window), wake_(std::move(wake)) {}

// Notes where pointer and window stand; follow_move does the moving. A repeated call during a move
// is ignored, so the starting point stays fixed.
void SdlWindowControls::begin_move() {
  if (move_ || window_is_maximized())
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

bool SdlWindowControls::window_is_maximized() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

void SdlWindowControls::set_default_cursor() { SDL_SetCursor(SDL_GetDefaultCursor()); }

void SdlWindowControls::request_repaint() {
  if (wake_)
    wake_();
}

void SdlWindowControls::request_repaint_after(double seconds) {
  // An infinite or NaN delay becomes 0, a repaint at once; others are held between 0 and one hour,
  // which keeps the conversion to an integer in range.
  const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 3.6e6) : 0.0;
  const std::uint64_t at = SDL_GetTicks64() + static_cast<std::uint64_t>(ms);
  // One deadline is kept, the earliest: a request for 50 ms replaces one for 200 ms, but not the
  // other way round.
  if (!repaint_at_ || at < *repaint_at_)
    repaint_at_ = at;
}

void SdlWindowControls::follow_move() {
  // A deadline that has passed is met by the frame about to be drawn; left in place it would make
  // wait_ms return 0 for ever.
  if (repaint_at_ && SDL_GetTicks64() >= *repaint_at_)
    repaint_at_.reset();
  if (!move_)
    return;
  int x = 0;
  int y = 0;
  // The global state is asked because the button may be released outside the window.
  const Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
  if ((buttons & SDL_BUTTON_LMASK) == 0) {
    move_.reset();
    return;
  }
  // Measured from the start of the move, so rounding cannot add up: a window at 100 with the
  // pointer going from 250 to 270 lands at 120.
  SDL_SetWindowPosition(window_, move_->window_x + x - move_->pointer_x,
                        move_->window_y + y - move_->pointer_y);
}

// A running move caps the wait at 16 ms and ignores the deadline. Otherwise a deadline 40 ms off
// turns a wait of 100 into 40, and one already past gives 0.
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
