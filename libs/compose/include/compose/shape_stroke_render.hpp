#pragma once
// Shape layers with a stroke are composited as two parts, fill and stroke, because layers clipped
// to the shape are clipped to its fill only and the stroke lies over them. render_layer_cpu
// draws both parts over a region as {alpha, sample format, Rgb} surfaces; where the shape carries
// a stored rendering of fill and stroke together, the stroke separated from it replaces the
// stroke drawn here. Results live in one process-wide cache (at most 32 entries and 256 MiB of
// tile data, least recently used first out); any thread may call, and the cache lock is never
// held while drawing. Answers share tiles with the cache; tiles are never written while shared.

#include "doc/shape_content.hpp"
#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <optional>

namespace compose {

struct ShapeParts {
  raster::Surface fill;
  raster::Surface stroke;
};

// None for a shape without stroke (composite it as an ordinary layer then).
[[nodiscard]] std::optional<ShapeParts> render_layer_cpu(const doc::ShapeContent &shape,
                                                         const geom::IntRect &region,
                                                         color::SampleFormat sample);

// Empties the cache; answers the tile bytes of the fill and stroke surfaces it held.
std::uint64_t purge_shape_stroke_cache();

} // namespace compose
