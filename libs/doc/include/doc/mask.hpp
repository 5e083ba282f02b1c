#pragma once
// A raster layer mask: a Grayscale U8 surface without alpha where 1 reveals and 0 hides; areas
// without tiles take the default pixel. A stored coverage m is used as 1 - (1 - m) * density.

#include "raster/surface.hpp"

namespace doc {

struct Mask {
  bool enabled = true; // a disabled mask reveals everything
  raster::Surface surface;
  bool linked = true;
  float density = 1;
  float feather = 0; // radius
};

// Hide-all (default pixel 0) and reveal-all (default pixel 1) masks: no tiles, enabled, linked,
// density 1, feather 0.
Mask new_mask();
Mask new_mask_reveal_all();

} // namespace doc
