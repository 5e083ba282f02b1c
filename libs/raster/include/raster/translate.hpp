#pragma once
// Moving a surface's pixels by whole pixels.
//
// translate_surface returns a new surface (same format and default pixel) whose pixel (X, Y) is
// the source pixel (X - dx, Y - dy) when that lies inside `bounds`, and the default pixel
// otherwise. Callers pass the source's content bounds. Offsets that are multiples of 256 in both
// directions only re-key tiles, which stay shared with the source (kept tiles move whole, pixels
// of a kept tile outside `bounds` included); other offsets assemble destination tiles, except
// where the source area is one uniform colour, which shares an existing uniform tile. Sums
// saturate to the int32 range; the source is only read.

#include "raster/surface.hpp"

namespace raster {

Surface translate_surface(const Surface &source, std::int32_t dx, std::int32_t dy,
                          const geom::IntRect &bounds);

} // namespace raster
