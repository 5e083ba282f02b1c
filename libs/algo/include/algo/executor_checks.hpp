#pragma once
// Checks the filter executor makes around the arms: whether a rect lies inside another usable
// one, whether tile results hold exactly the samples their rects need, and the read of a surface
// over the union of two rects (the source of kinds that need a whole area).

#include "algo/filter_context.hpp"
#include "algo/float_image.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <span>

namespace algo {

// True when outer is out of range (rect_out_of_range), or inner ∩ outer differs from inner; two
// rects that do not meet count as "not within" unless inner is {0, 0, 0, 0}.
bool rect_not_within(const geom::IntRect &inner, const geom::IntRect &outer) noexcept;

// The index of the first result whose sample count differs from (mode channels + alpha) x
// width x height, or results.size() when all match.
std::size_t tile_results_mismatch(std::span<const FilterPiece> results, bool alpha,
                                  color::ColorMode mode) noexcept;

// The surface over a ∪ b (a alone, or b, when the other is empty).
FloatImage read_union(const raster::Surface &surface, const geom::IntRect &a,
                      const geom::IntRect &b);

} // namespace algo
