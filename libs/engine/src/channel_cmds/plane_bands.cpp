/*
 * Cuts pixel and row ranges into bands for the worker pool. The pixel form converts between
 * unsigned counts and the pool's signed ranges, while the rectangle form cuts along rows so that
 * each band fills its own slice of the output.
 */
#include "channel_cmds/plane_bands.hpp"

#include "base/parallel.hpp"
#include "raster/region.hpp"

#include <algorithm>

#include <cstdint>

namespace engine {

bool for_pixel_bands(std::size_t count, const PixelRangeFn &fn, const base::CancelCheck &cancel) {
  return base::parallel_bands(
      0, static_cast<std::int64_t>(count), static_cast<std::int64_t>(plane_band_pixels),
      [&](std::int64_t begin, std::int64_t end) {
        fn(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
      },
      cancel);
}

void for_pixel_bands(std::size_t count, const PixelRangeFn &fn) {
  // Without a cancel check every band runs.
  (void)for_pixel_bands(count, fn, base::CancelCheck{});
}

void read_rect_in_bands(const raster::Surface &surface, const geom::IntRect &rect,
                        std::span<float> out) {
  // Also keeps a zero width out of the division below.
  if (rect.empty())
    return;
  const std::size_t row = std::size_t(rect.width()) * surface.format.samples_per_pixel();
  // Rows per band: a width of 1000 gives 65536 / 1000 = 65 rows. A row wider than a whole band
  // would give 0, hence the minimum of 1.
  const std::int64_t grain =
      std::max<std::int64_t>(1, std::int64_t(plane_band_pixels) / std::int64_t(rect.width()));
  (void)base::parallel_bands(rect.y0, rect.y1, grain, [&](std::int64_t y0, std::int64_t y1) {
    const std::span<float> part =
        out.subspan(std::size_t(y0 - rect.y0) * row, std::size_t(y1 - y0) * row);
    std::fill(part.begin(), part.end(), 0.0f);
    raster::read_rect_f32_into(surface, {rect.x0, std::int32_t(y0), rect.x1, std::int32_t(y1)},
                               part);
  });
}

} // namespace engine
