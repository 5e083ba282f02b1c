#pragma once
// The second stage of painting: the renderer's coverage turned into pixels. Every call starts
// again from `base` (the layer as it was before the stroke) and writes base plus paint into
// `target`, so a tile may be composited any number of times while the stroke grows and the
// stroke never becomes more opaque than its opacity allows.
//
// Per pixel: a = min(1, coverage × opacity × mask); Dissolve paints a random share of pixels at
// full strength (seeded by the brush seed); erasing scales alpha by 1 − a; with
// `preserve_transparency` transparent pixels stay as they are and alpha never changes; Normal
// lays the paint colour over the pixel by `a`, the other modes blend in display RGB. Eight-bit
// targets of soft brushes get a dither of under half a step; pixels with no paint keep their
// base value exactly.
//
// `base` and `target` share one pixel format, the one the renderer was made for; `mask` (a
// selection, any grey surface) is read through its first channel. Tiles are computed on the
// worker pool and written by the calling thread. A CMYK target needs the thread's colour
// transform installed by the caller.

#include "paint/stroke_renderer.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstddef>

namespace paint {

// With `full` every tile of the stroke, giving the stroke's bounds; otherwise only the tiles
// dirty since the previous call, giving the union of the rectangles written ((0, 0, 0, 0) when
// none was).
geom::IntRect apply_stroke_to_surface(StrokeRenderer &renderer, const raster::Surface &base,
                                      raster::Surface &target, const raster::Surface *mask,
                                      bool preserve_transparency, bool full);

// The colour values of display RGBA in `format`'s mode, alpha after them when the format has
// one; returns the number of colour values. `out` holds at least five floats.
std::size_t dab_color_values(const color::PixelFormat &format, const Rgba &rgba, float *out);

} // namespace paint
