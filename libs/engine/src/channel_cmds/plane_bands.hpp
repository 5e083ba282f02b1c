#pragma once
// Per-pixel work on planes and interleaved canvas samples, split over the worker pool.
//
// A plane covers the canvas in row order, so a band of consecutive pixel indexes is a band of
// rows. `fn(first, last)` is called for disjoint index ranges that together cover [0, count),
// each range at least `plane_band_pixels` long unless it is the last; the work inside `fn` must
// touch only the indexes it is given and allocate nothing. The cancel check is asked before each
// band (base/parallel.hpp): the cancellable form answers false when a band was skipped.

#include "base/cancel.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstddef>
#include <functional>
#include <span>

namespace engine {

using PixelRangeFn = std::function<void(std::size_t first, std::size_t last)>;

// About 64k pixels a band: large enough that scheduling costs nothing next to the work.
inline constexpr std::size_t plane_band_pixels = 1u << 16;

void for_pixel_bands(std::size_t count, const PixelRangeFn &fn);

[[nodiscard]] bool for_pixel_bands(std::size_t count, const PixelRangeFn &fn,
                                   const base::CancelCheck &cancel);

// Reads the rectangle into `out` (W x H x N floats, raster/region.hpp) in bands of rows on the
// pool; each band clears its part of `out` first, so `out` may start uninitialised.
void read_rect_in_bands(const raster::Surface &surface, const geom::IntRect &rect,
                        std::span<float> out);

} // namespace engine
