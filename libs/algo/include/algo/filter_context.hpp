#pragma once
// The records the executor hands to the filter implementations: the run's context, the same for
// every tile, and one filtered piece per tile.

#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"

#include <vector>

namespace algo {

struct FilterContext {
  geom::IntRect bounds; // the whole area the filter works in, as the caller passed it
  color::ColorMode mode = color::ColorMode::Rgb;
  bool has_alpha = false; // the last channel of every pixel is alpha
};

// A rectangle and its width x height x C samples; empty samples: the tile was skipped.
struct FilterPiece {
  geom::IntRect rect;
  std::vector<float> samples;
};

} // namespace algo
