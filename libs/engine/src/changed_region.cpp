// The canvas region in which two layer lists render differently, found structurally: layers
// match by id, and only added, removed or changed layers contribute their bounds.

#include "engine/commit.hpp"
#include "family_services.hpp"
#include "layer_render_compare.hpp"

#include "doc/layer.hpp"

#include <algorithm>

namespace engine {
namespace {

using doc::BlendMode;

struct Canvas {
  std::uint32_t width, height;
};

bool has_active_style(const doc::Layer &layer) {
  return layer.effects.enabled &&
         std::any_of(layer.effects.items.begin(), layer.effects.items.end(),
                     [](const doc::Effect &e) { return doc::effect_enabled(e); });
}

// A video record without frames counts as no video.
bool has_video(const doc::Layer &layer) { return layer.video && !layer.video->frames.empty(); }

// True for a layer that paints nothing and whose presence cannot alter its neighbours, so the walk
// may skip it without adding bounds. An index past the end gives false, which lets the walk ask
// about a list it has already finished.
bool is_negligible_layer(std::span<const doc::Layer> list, std::size_t index) {
  if (index >= list.size())
    return false;
  const doc::Layer &layer = list[index];
  bool empty = false;
  // Having no tiles is not enough: the default pixel must be all zero in a format with alpha, or
  // the untiled area would still show.
  if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content))
    empty = raster->surface.tiles.empty() && raster->surface.format.alpha &&
            std::all_of(raster->surface.default_pixel.begin(), raster->surface.default_pixel.end(),
                        [](std::uint8_t b) { return b == 0; });
  else if (const auto *group = std::get_if<doc::GroupContent>(&layer.content))
    empty = group->children.empty() && !group->artboard;
  const bool plain = (layer.blend == BlendMode::Normal || layer.blend == BlendMode::PassThrough) &&
                     !layer.mask && !layer.vector_mask && !has_active_style(layer) &&
                     !layer.fill_cache && !has_video(layer) &&
                     layer.advanced == doc::AdvancedBlending{};
  // An unclipped layer followed by a clipped one is its clipping base. Skipping that base would
  // hide a change in what the layers above it are clipped to.
  const bool clip_safe = layer.clipped || index + 1 == list.size() || !list[index + 1].clipped;
  return empty && plain && clip_safe;
}

bool layer_region_trackable(const doc::Layer &layer, int depth = 0) {
  if (has_video(layer) || layer.excluded_channels != 0)
    return false;
  if (const auto *children = doc::children_of(layer)) {
    // Nesting beyond this depth is reported as untrackable, which also bounds the recursion.
    if (depth > 255)
      return false;
    return std::all_of(children->begin(), children->end(), [&](const doc::Layer &child) {
      return layer_region_trackable(child, depth + 1);
    });
  }
  return true;
}

// An unclipped adjustment alters whatever lies beneath it, so its effect has no bounds of its own.
// A PassThrough group lets that effect out and is searched recursively; a group with another blend
// mode contains it.
bool has_unclipped_adjustment(const doc::Layer &layer) {
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content))
    return !layer.clipped;
  const auto *children = doc::children_of(layer);
  if (!children || layer.blend != BlendMode::PassThrough)
    return false;
  return std::any_of(children->begin(), children->end(), has_unclipped_adjustment);
}

bool is_adjustment(const doc::Layer &layer) {
  return std::holds_alternative<doc::AdjustmentContent>(layer.content);
}

bool pass_through_with_adjustment(const doc::Layer &layer) {
  const auto *children = doc::children_of(layer);
  return children && layer.blend == BlendMode::PassThrough &&
         std::any_of(children->begin(), children->end(), has_unclipped_adjustment);
}

bool contains_id(std::span<const doc::Layer> list, std::uint64_t id) {
  return std::any_of(list.begin(), list.end(), [&](const doc::Layer &l) { return l.id == id; });
}

// An empty rect means nothing has been collected yet, so the first bounds replace it instead of
// being united with it.
void add_bounds(geom::IntRect &rect, const geom::IntRect &bounds) {
  if (bounds.empty())
    return;
  rect = rect.empty() ? bounds : geom::int_rect_union(rect, bounds);
}

// Bounds of a layer that was added or removed; false when they cannot be bounded.
bool add_layer_bounds(std::span<const doc::Layer> list, std::size_t index, Canvas canvas,
                      geom::IntRect &rect) {
  const doc::Layer &layer = list[index];
  // Adding or removing a clipping base also changes how the layers clipped to it render, which its
  // own bounds do not describe.
  const bool clip_base = !layer.clipped && index + 1 < list.size() && list[index + 1].clipped;
  if (clip_base || !layer_region_trackable(layer) || is_adjustment(layer) ||
      pass_through_with_adjustment(layer))
    return false;
  const auto bounds = layer_render_bounds(layer, canvas.width, canvas.height);
  if (!bounds)
    return false;
  add_bounds(rect, *bounds);
  return true;
}

// Walks both lists in step and grows rect, returning false when the change cannot be bounded; rect
// may then be partly grown and must not be used. For ids [1,2,3] becoming [1,4,3], 1 matches, 4
// adds its new bounds, 2 adds its old bounds, and 3 matches again.
bool changed_region_of(std::span<const doc::Layer> before, std::span<const doc::Layer> after,
                       Canvas old_canvas, Canvas new_canvas, geom::IntRect &rect) {
  std::size_t i = 0, j = 0;
  while (i < before.size() || j < after.size()) {
    if (i < before.size() && j < after.size() && before[i].id == after[j].id) {
      const doc::Layer &a = before[i];
      const doc::Layer &b = after[j];
      if (has_video(a) || has_video(b) || a.clipped != b.clipped ||
          a.excluded_channels != b.excluded_channels)
        return false;
      if (!layers_render_equal(a, b)) {
        if (is_adjustment(a) || is_adjustment(b) || pass_through_with_adjustment(a) ||
            pass_through_with_adjustment(b))
          return false;
        // Both states count: the old bounds cover what must disappear and the new ones what must
        // appear, each measured on its own canvas.
        const auto ba = layer_render_bounds(a, old_canvas.width, old_canvas.height);
        const auto bb = layer_render_bounds(b, new_canvas.width, new_canvas.height);
        if (!ba || !bb)
          return false;
        add_bounds(rect, *ba);
        add_bounds(rect, *bb);
      }
      // Children are walked even when the two layers compared equal, and they add to the same
      // rect. A layer that is a group on one side only ends the walk.
      const auto *ca = doc::children_of(a);
      const auto *cb = doc::children_of(b);
      if (ca && (!cb || !changed_region_of(*ca, *cb, old_canvas, new_canvas, rect)))
        return false;
      if (!ca && cb)
        return false;
      ++i;
      ++j;
      continue;
    }
    // Negligible layers are dropped before the id tests, so adding, removing or moving an empty
    // layer does not count as a change of order.
    if (is_negligible_layer(after, j)) {
      ++j;
      continue;
    }
    if (is_negligible_layer(before, i)) {
      ++i;
      continue;
    }
    if (j < after.size() && !contains_id(before, after[j].id)) {
      if (!add_layer_bounds(after, j, new_canvas, rect))
        return false;
      ++j;
      continue;
    }
    // Here the layer in after, if there is one, also exists in before. If the before layer still
    // exists in after too, the layers were reordered: [1,2] becoming [2,1] stops at the first
    // step.
    if (i >= before.size() || contains_id(after, before[i].id))
      return false; // the order changed
    if (!add_layer_bounds(before, i, old_canvas, rect))
      return false;
    ++i;
  }
  return true;
}

// Caps a size at the largest signed 32-bit value, so it still fits signed coordinates.
std::uint32_t limited(std::uint32_t v) { return std::min<std::uint32_t>(v, 2147483647u); }

} // namespace

// The result is added to whatever rect already holds, so pass an empty one to get this change
// alone. True with rect still empty means no difference was found.
bool changed_region(std::span<const doc::Layer> before, std::span<const doc::Layer> after,
                    std::uint32_t before_width, std::uint32_t before_height,
                    std::uint32_t after_width, std::uint32_t after_height, geom::IntRect &rect) {
  return changed_region_of(before, after, {limited(before_width), limited(before_height)},
                           {limited(after_width), limited(after_height)}, rect);
}

} // namespace engine
