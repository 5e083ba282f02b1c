/*
 * Builds new surfaces and float pixel lists from a source surface that is only read.
 */
#include "algo/surface_copies.hpp"

#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/tile.hpp"
#include "raster/translate.hpp"

#include <algorithm>

namespace algo {

raster::Surface surface_crop(const raster::Surface &source, const geom::IntRect &rect) {
  raster::Surface result =
      raster::new_surface_filled(source.format, raster::default_pixel_f32(source));
  // Reading and writing the same clipped rectangle keeps pixels at their position; whatever lies
  // outside it stays at the default pixel.
  const geom::IntRect r = raster::intersect(rect, raster::content_bounds(source));
  if (!r.empty())
    raster::write_rect_interleaved(result, r, raster::read_rect_bytes(source, r));
  return result;
}

raster::Surface surface_offset_copy(const raster::Surface &source, std::int32_t dx,
                                    std::int32_t dy) {
  return raster::translate_surface(source, dx, dy, raster::content_bounds(source));
}

std::vector<float> surface_rgba_region(const raster::Surface &source, const geom::IntRect &rect) {
  if (rect.empty())
    return {};
  return raster::read_rect_display_rgba_f32(source, rect);
}

RgbImage rgba_to_rgb_over_grey(std::span<const float> rgba, std::size_t n, std::uint64_t width,
                               std::uint64_t height) {
  RgbImage image{{}, width, height};
  // A short buffer lowers the count instead of being read past its end, so pixels can hold fewer
  // entries than width * height.
  const std::size_t count = std::min(n, rgba.size() / 4);
  image.pixels.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float *p = rgba.data() + i * 4;
    // With 0.0f as the first argument of max, a NaN compares false and becomes 0. A colour of 1 at
    // alpha 0.5 gives 0.5 + 0.25 = 0.75, and alpha 0 gives plain 0.5 grey.
    const float a = std::min(1.0f, std::max(0.0f, p[3]));
    std::array<float, 3> rgb{};
    for (int c = 0; c < 3; ++c)
      rgb[static_cast<std::size_t>(c)] = std::min(1.0f, std::max(0.0f, p[c])) * a + (1 - a) * 0.5f;
    image.pixels.push_back(rgb);
  }
  return image;
}

} // namespace algo
