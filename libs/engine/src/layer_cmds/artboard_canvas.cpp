/*
 * Grows the canvas to hold the artboards and, when one reaches past the left or top side, shifts
 * the whole document to bring it back. fit_canvas_to_artboards gathers the extent, sets the size
 * and then calls translate_document, which edits the given document in place and commits nothing.
 */
#include "layer_cmds/artboard_canvas.hpp"

#include "layer_cmds/move_contents_offsets.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "doc/path.hpp"

#include <algorithm>
#include <limits>

namespace engine {
namespace {

std::int32_t saturated(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

// Adds in 64 bits and then clamps, so a rectangle near the coordinate limits stops at the limit
// instead of overflowing.
geom::IntRect shifted(const geom::IntRect &r, std::int32_t dx, std::int32_t dy) {
  return {saturated(std::int64_t{r.x0} + dx), saturated(std::int64_t{r.y0} + dy),
          saturated(std::int64_t{r.x1} + dx), saturated(std::int64_t{r.y1} + dy)};
}

// The parts a layer move leaves behind: an unlinked mask and an unlinked vector mask.
void move_unlinked_masks(std::vector<doc::Layer> &layers, std::int32_t dx, std::int32_t dy) {
  // Walks into groups itself, because translate_document calls the layer functions only on
  // top-level layers. Linked masks are skipped here; moving them as well would shift them twice.
  for (doc::Layer &layer : layers) {
    if (layer.mask && !layer.mask->linked)
      layer.mask->surface = moved_surface(layer.mask->surface, dx, dy);
    if (layer.vector_mask && !layer.vector_mask->linked)
      layer.vector_mask->path =
          doc::path_transform(layer.vector_mask->path, geom::Affine::translate(dx, dy));
    if (auto *children = doc::children_of(layer))
      move_unlinked_masks(*children, dx, dy);
  }
}

// Visits nested artboards too, inside plain groups as well as inside other artboards.
template <class Fn> void for_each_artboard(const std::vector<doc::Layer> &layers, Fn &&fn) {
  for (const doc::Layer &layer : layers)
    if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
      if (group->artboard)
        fn(group->artboard->rect);
      for_each_artboard(group->children, fn);
    }
}

} // namespace

void translate_document(doc::Document &document, std::int32_t dx, std::int32_t dy) {
  move_unlinked_masks(document.layers, dx, dy);
  for (doc::Layer &layer : document.layers) {
    translate_layer_pixels(document, layer, dx, dy);
    translate_layer_content(document, layer, dx, dy);
  }
  for (doc::Channel &channel : document.channels)
    channel.surface = moved_surface(channel.surface, dx, dy);
  if (document.quick_mask)
    document.quick_mask->surface = moved_surface(document.quick_mask->surface, dx, dy);
  if (document.selection)
    document.selection->surface = moved_surface(document.selection->surface, dx, dy);
  // Horizontal guides store a y position and vertical ones an x position, so each list takes only
  // one part of the shift.
  for (double &y : document.guides.horizontal)
    y += dy;
  for (double &x : document.guides.vertical)
    x += dx;
  const geom::Affine move = geom::Affine::translate(dx, dy);
  for (doc::NamedPath &path : document.paths)
    path.path = doc::path_transform(path.path, move);
  if (document.work_path)
    document.work_path = doc::path_transform(*document.work_path, move);
  for (doc::Slice &slice : document.slices.list)
    slice.rect = shifted(slice.rect, dx, dy);
  for (doc::Note &note : document.notes) {
    note.position = {note.position.x + dx, note.position.y + dy};
    note.popup = {note.popup.x0 + dx, note.popup.y0 + dy, note.popup.x1 + dx, note.popup.y1 + dy};
  }
  document.ruler_origin = {document.ruler_origin.first + dx, document.ruler_origin.second + dy};
}

void fit_canvas_to_artboards(doc::Document &document) {
  // Starting from the current canvas means the extent can grow but never shrink. A 100 x 80 canvas
  // with an artboard at x -20..50 and y 10..120 gives left -20, top 0, right 100 and bottom 120,
  // so the size becomes 120 x 120 and the shift is 20, 0.
  std::int64_t left = 0, top = 0;
  std::int64_t right = document.size.width, bottom = document.size.height;
  bool any = false;
  for_each_artboard(document.layers, [&](const geom::IntRect &r) {
    // An empty artboard has no area to cover, so its position must not stretch the canvas.
    if (r.empty())
      return;
    any = true;
    left = std::min<std::int64_t>(left, r.x0), top = std::min<std::int64_t>(top, r.y0);
    right = std::max<std::int64_t>(right, r.x1), bottom = std::max<std::int64_t>(bottom, r.y1);
  });
  if (!any ||
      (left == 0 && top == 0 && right == document.size.width && bottom == document.size.height))
    return;
  const auto side = [](std::int64_t length) {
    return std::uint32_t(std::clamp<std::int64_t>(length, 1, max_canvas_side));
  };
  // The size first: shapes drawn again by the shift cover the grown canvas.
  document.size.width = side(right - left);
  document.size.height = side(bottom - top);
  // Both values are at most 0, so the shift only goes right and down; growth on the right or
  // bottom alone needs none. Negating in 64 bits and saturating covers the lowest 32-bit
  // coordinate, whose negative would not fit.
  if (left < 0 || top < 0)
    translate_document(document, saturated(-left), saturated(-top));
}

} // namespace engine
