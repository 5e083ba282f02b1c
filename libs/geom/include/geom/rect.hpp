#pragma once
// The shared geometry values: document-space points, sizes and rectangles in 64-bit floats, and
// the half-open pixel rectangle that is the region argument of every pixel read and write.

#include <cstdint>

namespace geom {

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point &, const Point &) = default;
};

struct Size {
  double width = 0, height = 0;
  friend bool operator==(const Size &, const Size &) = default;
};

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Rect &, const Rect &) = default;
};

// Half-open pixel rectangle; empty when x1 <= x0 or y1 <= y0.
struct IntRect {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  constexpr bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
  constexpr std::int64_t width() const noexcept { return empty() ? 0 : std::int64_t{x1} - x0; }
  constexpr std::int64_t height() const noexcept { return empty() ? 0 : std::int64_t{y1} - y0; }
  friend bool operator==(const IntRect &, const IntRect &) = default;
};

// The smallest rectangle covering both; an empty operand leaves the other unchanged (when the
// first is empty the second is returned as it is, even if it is empty too).
constexpr IntRect int_rect_union(const IntRect &first, const IntRect &second) noexcept {
  if (first.empty())
    return second;
  if (second.empty())
    return first;
  return {first.x0 < second.x0 ? first.x0 : second.x0, first.y0 < second.y0 ? first.y0 : second.y0,
          first.x1 > second.x1 ? first.x1 : second.x1, first.y1 > second.y1 ? first.y1 : second.y1};
}

} // namespace geom
