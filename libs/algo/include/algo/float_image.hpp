#pragma once
// The working image of every pixel algorithm: 32-bit float samples over a pixel rectangle,
// interleaved per pixel, rows top to bottom. Colour is straight (not premultiplied), alpha is
// the last channel, and nothing is clamped on reading, so F32 sources may hold values outside
// 0..1. Sample c of pixel (x, y) lies at ((y - y0) * width + (x - x0)) * channels + c.
//
// The operations here only read the surface they are given and return new images.

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstddef>
#include <vector>

namespace algo {

struct FloatImage {
  std::vector<float> data;
  geom::IntRect rect;
  std::size_t channels = 0;

  std::size_t width() const noexcept { return static_cast<std::size_t>(rect.width()); }
  std::size_t height() const noexcept { return static_cast<std::size_t>(rect.height()); }
  bool contains(std::int32_t x, std::int32_t y) const noexcept {
    return x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
  }
  // Index of the first sample of pixel (x, y), which must lie inside rect.
  std::size_t index(std::int32_t x, std::int32_t y) const noexcept {
    return (static_cast<std::size_t>(std::int64_t{y} - rect.y0) * width() +
            static_cast<std::size_t>(std::int64_t{x} - rect.x0)) *
           channels;
  }
};

// Reads `request` from the surface; pixels of the request outside `bounds` repeat the nearest
// pixel of request ∩ bounds (corners repeat the corner pixel). When the request lies wholly
// inside the bounds, or misses them entirely, the surface is read as it is.
FloatImage read_float_image_clamped(const raster::Surface &surface, const geom::IntRect &request,
                                    const geom::IntRect &bounds);

} // namespace algo
