// The canvas's picture of a layer being dragged: everything the layer places moves by whole
// pixels, without laying type out again or growing the canvas as the committed move does.

#include "layer_cmds/move_contents_commands.hpp"

#include "layer_cmds/move_contents_offsets.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/path.hpp"
#include "raster/surface_bounds.hpp"
#include "vector/shape_render.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// The sum is formed in 64 bits and clamped, so an artboard edge near the 32-bit limit stops there
// instead of overflowing.
std::int32_t saturated_sum(std::int32_t a, std::int32_t b) {
  return std::int32_t(std::clamp<std::int64_t>(std::int64_t{a} + b,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

// The cached coverage may simply move while neither its pixels nor the moved shape with its
// stroke touch the canvas edge; otherwise moving would cut it off, so it is drawn again.
bool shape_cache_movable(const doc::ShapeContent &shape, const geom::IntRect &canvas) {
  // The comparisons are strict: on a canvas from 0 to 100, coverage starting at x 0 counts as
  // touching, because more of the shape may have been cut off there. Empty coverage goes on to the
  // path test.
  const geom::IntRect painted = raster::content_bounds(*shape.cache);
  if (!painted.empty() && !(painted.x0 > canvas.x0 && painted.y0 > canvas.y0 &&
                            painted.x1 < canvas.x1 && painted.y1 < canvas.y1))
    return false;
  // These are the bounds after the move, while the coverage above is still the one from before it.
  // A path without bounds has nothing that could be cut off.
  const auto bounds = doc::path_bounds(shape.path);
  if (!bounds)
    return true;
  // The full stroke width is added on each side, which also covers a stroke lying wholly outside
  // the path. A width of 2.5 widens by 3, so a path starting at x 3 gives 0 > 0 and is drawn
  // again.
  const double widen =
      shape.stroke && shape.stroke->width > 0 ? std::ceil(double(shape.stroke->width)) : 0.0;
  return bounds->x0 - widen > canvas.x0 && bounds->y0 - widen > canvas.y0 &&
         bounds->x1 + widen < canvas.x1 && bounds->y1 + widen < canvas.y1;
}

void preview_shape(const doc::Document &document, doc::ShapeContent &shape, std::int32_t dx,
                   std::int32_t dy) {
  // This has to come first: shape_cache_movable and the rasterizer both expect the moved path.
  move_shape_geometry(shape, dx, dy);
  if (!shape.cache)
    return;
  const geom::IntRect canvas = doc::canvas_rect(document);
  if (shape_cache_movable(shape, canvas))
    shape.cache = moved_surface(*shape.cache, dx, dy);
  else
    shape.cache = vector::rasterize_path_to_surface(shape, shape.cache->format, canvas);
}

} // namespace

// Handles pixels and vector parts in one descent, unlike the committed move with its two passes.
// No locks are tested here, so that is up to the caller.
void preview_offset_layer(const doc::Document &document, doc::Layer &layer, std::int32_t dx,
                          std::int32_t dy) {
  if (layer.mask && layer.mask->linked)
    layer.mask->surface = moved_surface(layer.mask->surface, dx, dy);
  if (layer.vector_mask && layer.vector_mask->linked)
    layer.vector_mask->path =
        doc::path_transform(layer.vector_mask->path, geom::Affine::translate(dx, dy));
  std::visit(
      [&](auto &content) {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, doc::RasterContent>) {
          content.surface = moved_surface(content.surface, dx, dy);
        } else if constexpr (std::is_same_v<C, doc::GroupContent>) {
          if (content.artboard) {
            geom::IntRect &r = content.artboard->rect;
            r = {saturated_sum(r.x0, dx), saturated_sum(r.y0, dy), saturated_sum(r.x1, dx),
                 saturated_sum(r.y1, dy)};
          }
          // Each child goes through the whole function, so its own linked masks move with it.
          for (doc::Layer &child : content.children)
            preview_offset_layer(document, child, dx, dy);
        } else if constexpr (std::is_same_v<C, doc::TextContent>) {
          content.transform.m[4] += dx;
          content.transform.m[5] += dy;
          if (content.cache)
            content.cache = moved_surface(*content.cache, dx, dy);
        } else if constexpr (std::is_same_v<C, doc::ShapeContent>) {
          preview_shape(document, content, dx, dy);
        } else if constexpr (std::is_same_v<C, doc::SmartContent>) {
          offset_layer_surfaces(content, dx, dy);
        }
      },
      layer.content);
}

} // namespace engine
