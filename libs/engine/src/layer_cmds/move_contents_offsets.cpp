/*
 * Shifts the contents of layers by whole pixels in two passes. apply_layer_offsets checks a move's
 * layer in the working copy, then calls translate_layer_pixels for surfaces, artboard rectangles
 * and type or smart-object placements, and translate_layer_content for vector masks and shapes.
 * Both passes descend into group children themselves, so a list naming a group and a layer inside
 * it would shift that layer twice; keep_topmost_moves reduces the list to prevent this. The
 * reference document is only read, for its canvas size when a shape is rendered again.
 */
#include "layer_cmds/move_contents_offsets.hpp"

#include "layer_cmds/reorder_commands.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "doc/path.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/translate.hpp"
#include "vector/shape_render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <set>

namespace engine {
namespace {

// Adds in 64 bits, where two 32-bit values cannot overflow, then clamps: 2147483600 + 100 gives
// 2147483647 instead of undefined signed overflow. A clamped edge stops while the opposite one may
// still move, so a rectangle at the limit can shrink.
std::int32_t saturated_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void move_surface_in_place(raster::Surface &surface, std::int32_t dx, std::int32_t dy) {
  surface = moved_surface(surface, dx, dy);
}

// Adding to the translation entries moves the placed result in canvas pixels, whatever scale or
// rotation the other entries hold.
void move_affine(geom::Affine &transform, double dx, double dy) {
  transform.m[4] += dx;
  transform.m[5] += dy;
}

void move_live_shape(doc::LiveShape &live, double dx, double dy) {
  std::visit(
      [&](auto &shape) {
        using S = std::decay_t<decltype(shape)>;
        // A line is stored as two end points and both must move, or it would change length and
        // angle. All other alternatives share this `else`, so a new one needs a `rect` whose first
        // two entries are its position, or a branch of its own.
        if constexpr (std::is_same_v<S, doc::LiveShape::Line>) {
          shape.from = {shape.from.x + dx, shape.from.y + dy};
          shape.to = {shape.to.x + dx, shape.to.y + dy};
        } else {
          shape.rect[0] += dx;
          shape.rect[1] += dy;
        }
      },
      live.shape);
}

// The geometry moves first because the rasterizer reads the moved shape. The render is drawn again
// rather than shifted, since it is made for the canvas rectangle and the move can bring in parts
// that lay outside it.
void move_shape(const doc::Document &context, doc::ShapeContent &shape, double dx, double dy) {
  move_shape_geometry(shape, dx, dy);
  if (shape.cache) {
    // The size is unsigned, so it is capped before the cast: a width of 3000000000 becomes
    // 2147483647 and not a negative edge.
    const geom::IntRect canvas{
        0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(context.size.width, 2147483647u)),
        static_cast<std::int32_t>(std::min<std::uint32_t>(context.size.height, 2147483647u))};
    shape.cache = vector::rasterize_path_to_surface(shape, shape.cache->format, canvas);
  }
}

} // namespace

void move_shape_geometry(doc::ShapeContent &shape, double dx, double dy) {
  // The path and the live parameters describe the same figure and have to take the same offset, or
  // a later rebuild from one would disagree with the other.
  shape.path = doc::path_transform(shape.path, geom::Affine::translate(dx, dy));
  if (shape.live)
    move_live_shape(*shape.live, dx, dy);
}

std::vector<std::uint64_t> with_linked_layers(const doc::Document &document,
                                              const std::vector<std::uint64_t> &ids) {
  // Ids that find no layer, and layers without a link group, add nothing to this set.
  std::set<std::uint64_t> groups;
  for (const std::uint64_t id : ids)
    if (const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
        layer && layer->link_group)
      groups.insert(*layer->link_group);
  // The given ids are copied unchecked, so duplicates and unknown ids stay in the result.
  std::vector<std::uint64_t> out = ids;
  if (groups.empty())
    return out;
  // Searching `out` keeps a layer that was given from being appended again. With ids {5} and
  // layers 5 and 8 in one link group, the result is {5, 8}.
  for (const auto &entry : doc::flatten_layers(document)) {
    const doc::Layer &layer = *entry.layer;
    if (layer.link_group && groups.contains(*layer.link_group) &&
        std::find(out.begin(), out.end(), layer.id) == out.end())
      out.push_back(layer.id);
  }
  return out;
}

std::vector<LayerMove> keep_topmost_moves(const doc::Document &document,
                                          const std::vector<LayerMove> &moves) {
  std::vector<LayerMove> first;
  // Of several moves for one layer the earliest wins: (4, dx 1) followed by (4, dx 9) keeps dx 1,
  // and the offsets are not summed.
  for (const LayerMove &move : moves)
    if (std::none_of(first.begin(), first.end(),
                     [&](const LayerMove &kept) { return kept.layer == move.layer; }))
      first.push_back(move);
  std::vector<std::uint64_t> ids;
  for (const LayerMove &move : first)
    ids.push_back(move.layer);
  const std::vector<std::uint64_t> topmost = layer_paths_for_ids(document, ids);
  // The reduced ids serve only as a membership test, which is why the result keeps the order of
  // the moves and not that of `topmost`.
  std::erase_if(first, [&](const LayerMove &move) {
    return std::find(topmost.begin(), topmost.end(), move.layer) == topmost.end();
  });
  return first;
}

raster::Surface moved_surface(const raster::Surface &surface, std::int32_t dx, std::int32_t dy) {
  // The bounds are those of the pixels before the move, taken from the surface and not from the
  // canvas.
  return raster::translate_surface(surface, dx, dy, raster::content_bounds(surface));
}

void offset_layer_surfaces(doc::SmartContent &content, std::int32_t dx, std::int32_t dy) {
  move_affine(content.transform, dx, dy);
  // The perspective corners are positions of their own, not derived from the transform, so they
  // need the offset as well.
  if (content.perspective)
    for (geom::Point &corner : *content.perspective)
      corner = {corner.x + dx, corner.y + dy};
  if (content.cache)
    move_surface_in_place(*content.cache, dx, dy);
  if (content.filter_mask)
    move_surface_in_place(content.filter_mask->surface, dx, dy);
}

void translate_layer_pixels(const doc::Document &context, doc::Layer &layer, std::int32_t dx,
                            std::int32_t dy) {
  if (layer.mask && layer.mask->linked)
    move_surface_in_place(layer.mask->surface, dx, dy);
  // Shape content has no branch here and is left to translate_layer_content. Running only one of
  // the two passes would pull a layer's parts away from each other.
  std::visit(
      [&](auto &content) {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, doc::RasterContent>) {
          move_surface_in_place(content.surface, dx, dy);
        } else if constexpr (std::is_same_v<C, doc::GroupContent>) {
          if (content.artboard) {
            geom::IntRect &rect = content.artboard->rect;
            rect = {saturated_add(rect.x0, dx), saturated_add(rect.y0, dy),
                    saturated_add(rect.x1, dx), saturated_add(rect.y1, dy)};
          }
          for (doc::Layer &child : content.children)
            translate_layer_pixels(context, child, dx, dy);
        } else if constexpr (std::is_same_v<C, doc::TextContent>) {
          move_affine(content.transform, dx, dy);
          if (content.cache)
            move_surface_in_place(*content.cache, dx, dy);
        } else if constexpr (std::is_same_v<C, doc::SmartContent>) {
          offset_layer_surfaces(content, dx, dy);
        }
      },
      layer.content);
}

void translate_layer_content(const doc::Document &context, doc::Layer &layer, double dx,
                             double dy) {
  if (layer.vector_mask && layer.vector_mask->linked)
    layer.vector_mask->path =
        doc::path_transform(layer.vector_mask->path, geom::Affine::translate(dx, dy));
  // The shape test belongs to the case without a child list; a group only passes the offset on.
  if (auto *children = doc::children_of(layer))
    for (doc::Layer &child : *children)
      translate_layer_content(context, child, dx, dy);
  else if (auto *shape = std::get_if<doc::ShapeContent>(&layer.content))
    move_shape(context, *shape, dx, dy);
}

EngineError position_locked_error(const doc::Layer &layer) {
  return EngineError::message(fmt::format("layer \"{}\" is position-locked", layer.name));
}

EngineResult<void> apply_layer_offsets(doc::Document &working, const doc::Document &reference,
                                       std::span<const LayerMove> moves) {
  for (const LayerMove &move : moves) {
    // Zero moves are skipped before the lookup, so one that names a missing or locked layer is no
    // error.
    if (move.dx == 0 && move.dy == 0)
      continue;
    const doc::Locks locks = doc::effective_locks(working, move.layer);
    doc::Layer *layer = doc::layer_by_index_path(working, move.layer);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(move.layer));
    // Tested after the null check because the message needs the layer's name. Moves applied
    // earlier in the loop stay in `working` when this returns.
    if (locks.position || locks.all)
      return std::unexpected(position_locked_error(*layer));
    // Both passes get the same offset: a double holds every 32-bit integer exactly, so pixels and
    // paths stay aligned.
    translate_layer_pixels(reference, *layer, move.dx, move.dy);
    translate_layer_content(reference, *layer, move.dx, move.dy);
  }
  return {};
}

} // namespace engine
