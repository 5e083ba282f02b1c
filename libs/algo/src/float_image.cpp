/*
 * Reads a rectangle of a surface as float samples and fills whatever lies outside the given bounds
 * by repeating the nearest pixel inside them. The overlap is read once, then every output pixel is
 * copied from it at clamped coordinates.
 */
#include "algo/float_image.hpp"

#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cstring>

namespace algo {
namespace {

bool rect_inside(const geom::IntRect &inner, const geom::IntRect &outer) noexcept {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

} // namespace

FloatImage read_float_image_clamped(const raster::Surface &surface, const geom::IntRect &request,
                                    const geom::IntRect &bounds) {
  const std::size_t channels = surface.format.samples_per_pixel();
  const geom::IntRect inner = raster::intersect(request, bounds);
  // Without an overlap there is no edge pixel to repeat, and with full containment nothing needs
  // repeating, so both cases use the plain read.
  if (inner.empty() || rect_inside(request, bounds))
    return {raster::read_rect_f32(surface, request), request, channels};

  const FloatImage core{raster::read_rect_f32(surface, inner), inner, channels};
  FloatImage out{{}, request, channels};
  out.data.resize(out.width() * out.height() * channels);
  const std::size_t pixel_bytes = channels * sizeof(float);
  float *dst = out.data.data();
  for (std::int32_t y = request.y0; y < request.y1; ++y) {
    // The rectangle is half-open: with inner rows 0 to 10, requested row 12 takes row 9.
    const std::int32_t sy = std::clamp(y, inner.y0, inner.y1 - 1);
    for (std::int32_t x = request.x0; x < request.x1; ++x) {
      const std::int32_t sx = std::clamp(x, inner.x0, inner.x1 - 1);
      std::memcpy(dst, core.data.data() + core.index(sx, sy), pixel_bytes);
      dst += channels;
    }
  }
  return out;
}

} // namespace algo
