#pragma once
// Mixing a finished sequential-dab stroke back into its surface, once: over the damage
// rectangle every sample moves from the surface's value towards the stroke's by opacity x the
// selection's coverage (1 without a selection). Where the surface has alpha that is not locked,
// the mix is done on premultiplied colour; with the transparency lock, alpha is kept.

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <span>

namespace engine {

struct DabStrokeRegion {
  geom::IntRect rect;             // holds the damage
  std::span<const float> before;  // the surface over rect when the stroke began
  std::span<const float> working; // the same pixels after every dab
};

struct DabStrokeBlend {
  geom::IntRect damage;
  float opacity = 1;
  const raster::Surface *selection = nullptr;
  bool preserve_transparency = false;
};

void blend_dab_stroke(raster::Surface &surface, const DabStrokeRegion &region,
                      const DabStrokeBlend &blend);

} // namespace engine
