#pragma once
// The compositor's short road for the commonest documents: an RGB or Grayscale document whose
// visible layers are all plain pixel layers (raster content stored as RGB or grey; no effects,
// knockout, visible clipped layers, channel exclusion, blend-if or vector mask; at most a layer
// mask without feather). Such a stack is composited row by row straight into the output image:
// one row of a tile stays in the first cache level while every layer goes over it, and each
// layer's stored samples are converted a row at a time instead of into tile-sized buffers. The
// pixels are the bytes of the general layer-stack road: the same per-pixel operators, applied in
// the same order to the same values.

#include "compose/rgba_image.hpp"
#include "compose/thread_flags.hpp"
#include "doc/document.hpp"

#include <optional>
#include <vector>

namespace compose::detail {

struct PlainLayer {
  const raster::Surface *surface = nullptr;
  const doc::Mask *mask = nullptr; // the layer mask when it is enabled, else null
  color::BlendMode mode = color::BlendMode::Normal;
  float opacity = 1; // the layer's opacity and fill as weights (0..1)
  float fill = 1;
  Pixel outside{}; // the display value of the surface's default pixel
};

struct PlainStack {
  std::vector<PlainLayer> layers; // the visible layers, bottom first
  ThreadFlags flags;              // the flags the document renders with
};

// The plain stack of a document whose every visible top-level layer is plain, else none.
[[nodiscard]] std::optional<PlainStack> plain_stack(const doc::Document &document);

// Composites the stack over transparent into `tile` of `image`, whose rectangle holds the tile:
// every pixel under the tile is written, whatever it held before (it may be unset). Allocates
// nothing once the calling thread has composited a tile as wide before; runs on the calling
// thread.
void composite_plain_tile(const PlainStack &stack, const geom::IntRect &tile, RgbaImage &image);

} // namespace compose::detail
