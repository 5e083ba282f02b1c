#pragma once
// The result of every CPU rendering and the working buffer of the compositor: pixels of four
// 32-bit floats (red, green, blue, alpha) over `rect`, row by row, width = x1 - x0 per row.
// Colour is display RGB, sRGB-encoded, nominally 0..1 (32-bit documents may exceed 1), with
// straight, not premultiplied, alpha.

#include "compose/psblend.hpp"
#include "geom/rect.hpp"

#include <cstddef>
#include <vector>

namespace compose {

using Pixel = psblend::Pixel;

struct RgbaImage {
  std::vector<Pixel> pixels;
  geom::IntRect rect;

  std::size_t width() const noexcept { return rect.empty() ? 0 : std::size_t(rect.width()); }
  std::size_t height() const noexcept { return rect.empty() ? 0 : std::size_t(rect.height()); }
  friend bool operator==(const RgbaImage &, const RgbaImage &) = default;
};

// Width x height pixels of `fill` over `rect` (none for an empty rectangle).
inline RgbaImage new_rgba_image(const geom::IntRect &rect, const Pixel &fill = {}) {
  RgbaImage image{{}, rect};
  image.pixels.assign(image.width() * image.height(), fill);
  return image;
}

} // namespace compose
