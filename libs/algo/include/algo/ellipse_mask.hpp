#pragma once
// The mask of the ellipse inscribed in a rectangle, clipped to the bounds: a Grayscale U8 mask
// (default 0, empty tiles absent, fully covered tiles sharing one buffer). Antialiased pixels
// count 16 sample points; each row works out which columns are surely inside or outside and
// tests only the uncertain ones, checking the analysis at the span ends.

#include "raster/surface.hpp"

#include <cstdint>

namespace algo {

struct EllipseRowSpan {
  std::int32_t outer_start = 0, inner_start = 0, inner_end = 0, outer_end = 0;
};

raster::Surface ellipse_mask(const geom::IntRect &shape, const geom::IntRect &bounds,
                             bool antialias);

} // namespace algo
