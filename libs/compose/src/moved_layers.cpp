#include "compose/layer_bounds.hpp"
#include "compose/render_effects.hpp"

#include "doc/layer_tree.hpp"

#include <algorithm>
#include <variant>

namespace compose {
namespace {

geom::IntRect unite(const geom::IntRect &a, const geom::IntRect &b) {
  if (a.empty())
    return b;
  if (b.empty())
    return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool pass_through_group(const doc::Layer &layer) {
  return layer.blend == doc::BlendMode::PassThrough &&
         std::holds_alternative<doc::GroupContent>(layer.content);
}

// An unclipped adjustment layer, or a pass-through group holding one at any depth.
bool acts_on_layers_below(const doc::Layer &layer) {
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content))
    return !layer.clipped;
  if (!pass_through_group(layer))
    return false;
  const auto &children = std::get<doc::GroupContent>(layer.content).children;
  return std::ranges::any_of(children, acts_on_layers_below);
}

geom::IntRect place(const doc::Layer &layer, const geom::IntRect &canvas) {
  if (std::holds_alternative<doc::ShapeContent>(layer.content))
    if (auto bounds = shape_path_pixel_bounds(layer))
      return *bounds;
  return layer_bounds(layer, canvas);
}

geom::IntRect reach(const doc::Layer &layer, const geom::IntRect &canvas) {
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content))
    return canvas;
  if (pass_through_group(layer)) {
    const auto &children = std::get<doc::GroupContent>(layer.content).children;
    if (std::ranges::any_of(children, acts_on_layers_below))
      return canvas;
  }
  return layer_render_bounds(layer, canvas).value_or(canvas);
}

} // namespace

geom::IntRect moved_layers_region(const doc::Document &before, const doc::Document &after) {
  const geom::IntRect canvas_before = doc::canvas_rect(before);
  const geom::IntRect canvas_after = doc::canvas_rect(after);
  geom::IntRect result{0, 0, 0, 0};
  for (const doc::FlatEntry &entry : doc::flatten_layers(after)) {
    const doc::Layer &now = *entry.layer;
    if (!now.visible || !effects_depend_on_bounds(now))
      continue;
    const doc::Layer *was = doc::find_layer_by_id(before.layers, now.id);
    if (was == nullptr || place(*was, canvas_before) == place(now, canvas_after))
      continue;
    result = unite(result, reach(*was, canvas_before));
    result = unite(result, reach(now, canvas_after));
  }
  return result;
}

} // namespace compose
