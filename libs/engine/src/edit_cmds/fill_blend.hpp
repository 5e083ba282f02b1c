#pragma once
// Painting a fill source into one pixel surface (a layer's pixels or mask, the quick mask, an
// alpha channel) through a coverage mask, with a blend mode, an opacity and the
// preserve-transparency rule. Fill and Stroke paint through it.
//
// Compositing runs in display RGB: each target pixel is read as display RGBA, the source laid
// over it with the effective alpha e = source alpha x coverage x opacity, and the result
// converted back into the target's mode. Pixels of coverage 0 keep their values.
//
// Tiles are worked on side by side on the pool under the calling thread's CMYK context: a tile
// the fill paints wholly with an opaque Normal colour at full strength becomes one tile shared by
// every such cell, a tile in which no stored byte changes keeps its shared storage, and the
// others are rewritten in private copies. The target's tile map changes only after every tile
// succeeded, so a failure (memory only) leaves the target exactly as it was.

#include "engine/engine_error.hpp"

#include "color/blend_mode.hpp"
#include "geom/rect.hpp"

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace raster {
struct Surface;
}

namespace engine::edit_cmds {

// One display RGBA colour.
struct SolidSource {
  std::array<float, 4> rgba{0, 0, 0, 1};
};

// Interleaved display RGBA over `rect`; outside it the source is transparent.
struct PixelSource {
  std::vector<float> data;
  geom::IntRect rect;
};

using FillSource = std::variant<SolidSource, PixelSource>;

struct BlendParams {
  float opacity = 1;                                // 0..1
  color::BlendMode mode = color::BlendMode::Normal; // never PassThrough
  bool preserve_transparency = false;
  // The fill from history: with Normal or Dissolve the pixel moves towards the source,
  // transparency included, instead of being laid over it.
  bool replace = false;
};

// `mask`: a one-channel coverage surface in document coordinates (the selection), or null for
// full coverage. An empty rectangle does nothing.
[[nodiscard]] EngineResult<void> blend_pixels_into_target(raster::Surface &target,
                                                          const geom::IntRect &rect,
                                                          const FillSource &source,
                                                          const raster::Surface *mask,
                                                          const BlendParams &params);

} // namespace engine::edit_cmds
