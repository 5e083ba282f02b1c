#pragma once
// The engine's own clipboard: what the copy commands took, or an image the window imported from
// the system clipboard. The engine's `clipboard` field holds one record or none (empty); a new
// record replaces the old one whole. It is never saved and undo does not touch it.

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <memory>
#include <optional>

namespace doc {
struct Document;
}

namespace engine {

struct ClipboardContent {
  // Pixels per inch of the source document; none for an image from the system clipboard.
  std::optional<float> resolution;
  // Always with alpha; the default pixel is transparent black and tiles equal to it are pruned.
  raster::Surface pixels;
  // Where `pixels` lies, in the source document's pixel coordinates; never empty.
  geom::IntRect bounds;
  // Whole copied layers, present only when layers were copied as layers.
  std::shared_ptr<const doc::Document> layers;
};

} // namespace engine
