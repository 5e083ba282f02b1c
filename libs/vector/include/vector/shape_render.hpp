#pragma once
// Drawing shape layers. render_shape_rgba draws a plan over one rectangle into straight
// display RGBA (the fill, then the stroke over it); rasterize_path_to_surface renders a shape's
// bounds within a clip in stripes of 256 rows on the worker pool, converts the pixels to the
// requested format's colour mode and stores only the 256 x 256 tile patches that hold
// something in a new sparse surface (transparent black elsewhere).

#include "doc/shape_content.hpp"
#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"
#include "vector/shape_plan.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vector {

// Samples of one rectangle that never crosses a multiple of 256 in x.
struct TilePatch {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<float> samples; // channels per pixel, interleaved, row-major
};

// 4 floats per pixel, row-major; untouched pixels are (0, 0, 0, 0).
std::vector<float> render_shape_rgba(const ShapeRenderPlan &plan, const geom::IntRect &rect);

// The stripe's non-empty tile patches in the format's colour samples (alpha last when it has
// one); `channels` counts the samples per pixel including alpha.
std::vector<TilePatch> render_stripe(const ShapeRenderPlan &plan, const color::PixelFormat &format,
                                     std::size_t channels, const geom::IntRect &stripe);

raster::Surface rasterize_path_to_surface(const doc::ShapeContent &shape,
                                          const color::PixelFormat &format,
                                          const geom::IntRect &clip);

} // namespace vector
