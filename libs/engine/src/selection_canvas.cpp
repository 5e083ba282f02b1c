#include "selection_canvas.hpp"

#include "doc/document.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/tile.hpp"

namespace engine {

geom::IntRect selected_canvas_rect(const doc::Document &document) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  if (!document.selection)
    return canvas;
  const geom::IntRect cut =
      raster::intersect(raster::content_bounds(document.selection->surface), canvas);
  return cut.empty() ? geom::IntRect{} : cut;
}

} // namespace engine
