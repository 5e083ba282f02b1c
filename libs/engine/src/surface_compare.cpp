#include "surface_compare.hpp"

namespace engine {

bool same_surface(const raster::Surface &a, const raster::Surface &b) {
  if (!(a.format == b.format) || a.default_pixel != b.default_pixel ||
      a.tiles.size() != b.tiles.size())
    return false;
  auto ia = a.tiles.begin();
  for (auto ib = b.tiles.begin(); ib != b.tiles.end(); ++ia, ++ib)
    if (ia->first != ib->first || ia->second != ib->second)
      return false;
  return true;
}

bool same_surface(const raster::Surface *a, const raster::Surface *b) {
  if (!a || !b)
    return !a && !b;
  return same_surface(*a, *b);
}

} // namespace engine
