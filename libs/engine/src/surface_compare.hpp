#pragma once
// Surface identity: the same format and default pixel and the very same shared tiles at the same
// positions. Tiles compare by identity, never by content.

#include "raster/surface.hpp"

namespace engine {

bool same_surface(const raster::Surface &a, const raster::Surface &b);
// Both absent, or both present and the same.
bool same_surface(const raster::Surface *a, const raster::Surface *b);

} // namespace engine
