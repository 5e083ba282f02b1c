#pragma once
// Painting one colour into the part of a surface inside a rectangle, through an optional
// coverage mask, every pixel keeping its alpha: how pixels leave a layer that has no
// transparency. Tiles are worked on the pool independently; fully covered tiles of an opaque
// fill share one solid tile, tiles whose pixels do not change keep their shared data, and the
// surface changes only once every tile is done.

#include "engine/engine_error.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <array>

namespace engine {

// `colour`: display red, green, blue and the fill's strength (1 = full).
[[nodiscard]] EngineResult<void> fill_region_with_color(raster::Surface &surface,
                                                        const geom::IntRect &region,
                                                        const std::array<float, 4> &colour,
                                                        const raster::Surface *mask);

} // namespace engine
