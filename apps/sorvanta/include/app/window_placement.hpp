#pragma once
// Window placement for the editor that draws its own title bar: the window is kept free of the
// system frame and, while maximised, fitted to the work area of its display grown on every side
// by the window's frame inset, so that a maximised window covers the usable part of the display
// and not a panel or taskbar. The routine runs once at creation and then every frame, so it is
// idempotent and cheap: one flags read for a window that is not maximised, and for a maximised
// window already in place two rectangle reads and no move.
//
// The geometry is a pure function of three rectangles; the window-system calls come through
// `WindowCalls`, so that the steps run the same against SDL (sdl_window_placement.hpp) and a
// stand-in. Every failing call ends the routine silently, without a change.

#include <cstdint>
#include <functional>
#include <optional>

namespace app {

// A rectangle in screen pixels, edges as 32-bit signed values (right and bottom exclusive).
struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const ScreenRect &, const ScreenRect &) = default;
};

// The widest frame inset that still counts as the window system's maximised shape.
inline constexpr std::int64_t kMaxFrameInset = 32;

// Where the maximised window `window` belongs on the display `monitor` with the work area
// `work_area`: the work area grown by the window's frame inset; nothing when the rectangles are
// not sound, the window is not in the maximised shape or it is already there.
[[nodiscard]] std::optional<ScreenRect> fitted_window_rect(const ScreenRect &window,
                                                           const ScreenRect &monitor,
                                                           const ScreenRect &work_area) noexcept;

struct WindowFlags {
  bool bordered = false; // the window has a system frame
  bool maximised = false;
};

struct DisplayAreas {
  ScreenRect monitor;
  ScreenRect work_area;
};

// The window-system calls of the placement; an answer of nothing is a failed call.
struct WindowCalls {
  std::function<std::optional<WindowFlags>()> flags;
  std::function<void()> remove_border;
  std::function<std::optional<ScreenRect>()> window_rect; // frame included
  std::function<std::optional<DisplayAreas>()> display_areas;
  // Moves and sizes the window's frame to the rectangle, then asks for a repaint.
  std::function<void(const ScreenRect &)> move_to;
};

// Drops the system frame when the window still has one and fits a maximised window.
void place_window(const WindowCalls &calls);

} // namespace app
