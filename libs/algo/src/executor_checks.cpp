/*
 * Helpers that check rectangles and result sizes and read the samples covering two rectangles at
 * once.
 */
#include "algo/executor_checks.hpp"

#include "algo/filter_executor.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

namespace algo {

bool rect_not_within(const geom::IntRect &inner, const geom::IntRect &outer) noexcept {
  if (rect_out_of_range(outer))
    return true;
  const geom::IntRect both = raster::intersect(inner, outer);
  // An empty overlap passes only when inner is the default rectangle; other empty or outside
  // rectangles count as not within.
  if (both.empty())
    return inner != geom::IntRect{};
  return both != inner;
}

// Returns the index of the first piece whose sample count differs from width times height times
// channels, or results.size() when none does.
std::size_t tile_results_mismatch(std::span<const FilterPiece> results, bool alpha,
                                  color::ColorMode mode) noexcept {
  const std::size_t c = color::channel_count(mode) + (alpha ? 1 : 0);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const geom::IntRect &r = results[i].rect;
    if (results[i].samples.size() != static_cast<std::size_t>(r.width() * r.height()) * c)
      return i;
  }
  return results.size();
}

FloatImage read_union(const raster::Surface &surface, const geom::IntRect &a,
                      const geom::IntRect &b) {
  // An empty rectangle is left out, so its position cannot stretch the union.
  const geom::IntRect all = a.empty() ? b : b.empty() ? a : geom::int_rect_union(a, b);
  return {raster::read_rect_f32(surface, all), all, surface.format.samples_per_pixel()};
}

} // namespace algo
