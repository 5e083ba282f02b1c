#include "app/window_placement.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace app {

namespace {

bool sound(const ScreenRect &monitor, const ScreenRect &work_area) {
  return work_area.left < work_area.right && work_area.top < work_area.bottom &&
         monitor.left < monitor.right && monitor.top < monitor.bottom &&
         work_area.left >= monitor.left && work_area.top >= monitor.top &&
         work_area.right <= monitor.right && work_area.bottom <= monitor.bottom;
}

bool fits_32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// How far the window reaches beyond the display on the sides without a panel: the smallest of
// those distances from 0 to kMaxFrameInset. Differences are taken in 64 bits, so one that would
// wrap around in 32 bits is simply out of range.
std::optional<std::int64_t> frame_inset(const ScreenRect &w, const ScreenRect &m,
                                        const ScreenRect &k) {
  using I = std::int64_t;
  const std::array<std::optional<I>, 4> reaches{
      k.left == m.left ? std::optional(I(m.left) - w.left) : std::nullopt,
      k.top == m.top ? std::optional(I(m.top) - w.top) : std::nullopt,
      k.right == m.right ? std::optional(I(w.right) - m.right) : std::nullopt,
      k.bottom == m.bottom ? std::optional(I(w.bottom) - m.bottom) : std::nullopt};
  std::optional<I> inset;
  for (const auto &reach : reaches)
    if (reach && *reach >= 0 && *reach <= kMaxFrameInset)
      inset = std::min(inset.value_or(*reach), *reach);
  return inset;
}

// The window system maximises a window with each edge exactly `e` beyond the display's edge or
// beyond the work area's.
bool maximised_shape(const ScreenRect &w, const ScreenRect &m, const ScreenRect &k,
                     std::int64_t e) {
  using I = std::int64_t;
  return (I(m.left) - w.left == e || I(k.left) - w.left == e) &&
         (I(m.top) - w.top == e || I(k.top) - w.top == e) &&
         (I(w.right) - m.right == e || I(w.right) - k.right == e) &&
         (I(w.bottom) - m.bottom == e || I(w.bottom) - k.bottom == e);
}

} // namespace

std::optional<ScreenRect> fitted_window_rect(const ScreenRect &window, const ScreenRect &monitor,
                                             const ScreenRect &work_area) noexcept {
  if (!sound(monitor, work_area))
    return std::nullopt;
  const auto inset = frame_inset(window, monitor, work_area);
  if (!inset || !maximised_shape(window, monitor, work_area, *inset))
    return std::nullopt;
  const std::int64_t e = *inset;
  const std::array<std::int64_t, 4> edges{work_area.left - e, work_area.top - e,
                                          work_area.right + e, work_area.bottom + e};
  if (!std::ranges::all_of(edges, fits_32))
    return std::nullopt;
  const ScreenRect target{std::int32_t(edges[0]), std::int32_t(edges[1]), std::int32_t(edges[2]),
                          std::int32_t(edges[3])};
  if (target == window)
    return std::nullopt;
  return target;
}

void place_window(const WindowCalls &calls) {
  const auto flags = calls.flags();
  if (!flags)
    return;
  if (flags->bordered)
    calls.remove_border();
  if (!flags->maximised)
    return;
  const auto window = calls.window_rect();
  if (!window)
    return;
  const auto areas = calls.display_areas();
  if (!areas)
    return;
  if (const auto target = fitted_window_rect(*window, areas->monitor, areas->work_area))
    calls.move_to(*target);
}

} // namespace app
