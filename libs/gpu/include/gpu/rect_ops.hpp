/*
 * Pure integer helpers that cut, measure, shift and grid-align pixel rectangles.
 */
#pragma once
// The rectangle arithmetic the compositor needs beyond geom/rect.hpp.

#include "geom/rect.hpp"

#include <algorithm>
#include <cstdint>

namespace gpu {

[[nodiscard]] constexpr geom::IntRect intersect(const geom::IntRect &a,
                                                const geom::IntRect &b) noexcept {
  const geom::IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                        std::min(a.y1, b.y1)};
  // Disjoint inputs give an inverted rectangle; the default one replaces it.
  return r.empty() ? geom::IntRect{} : r;
}

[[nodiscard]] constexpr std::int64_t area(const geom::IntRect &r) noexcept {
  return r.width() * r.height();
}

[[nodiscard]] constexpr geom::IntRect offset(const geom::IntRect &r, std::int32_t dx,
                                             std::int32_t dy) noexcept {
  return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

// Outwards to multiples of `grid`.
[[nodiscard]] constexpr geom::IntRect round_out(const geom::IntRect &r,
                                                std::int32_t grid) noexcept {
  auto down = [grid](std::int32_t v) {
    // Division truncates towards zero, so negatives are biased to round down: with grid 256, -1
    // gives -256 and 300 gives 256.
    return (v >= 0 ? v / grid : -((-v + grid - 1) / grid)) * grid;
  };
  // A floor of the mirrored value is a ceiling: 300 gives -down(-300) = 512.
  auto up = [&](std::int32_t v) { return -down(-v); };
  return {down(r.x0), down(r.y0), up(r.x1), up(r.y1)};
}

} // namespace gpu
