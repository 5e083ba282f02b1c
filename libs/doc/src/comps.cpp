#include "doc/comps.hpp"

#include "doc/layer_tree.hpp"
#include "overload.hpp"
#include "raster/surface_bounds.hpp"

#include <unordered_set>

namespace doc {
namespace {

geom::IntRect cached_bounds(const std::optional<raster::Surface> &cache) {
  return cache ? raster::content_bounds(*cache) : geom::IntRect{};
}

geom::IntRect content_bounds_of(const Layer &layer) {
  return std::visit(
      Overload{
          [](const RasterContent &c) { return raster::content_bounds(c.surface); },
          [](const GroupContent &g) { return g.artboard ? g.artboard->rect : geom::IntRect{}; },
          [](const AdjustmentContent &) { return geom::IntRect{}; },
          [](const FillContent &) { return geom::IntRect{}; },
          [](const TextContent &t) { return cached_bounds(t.cache); },
          [](const ShapeContent &s) { return cached_bounds(s.cache); },
          [](const SmartContent &s) { return cached_bounds(s.cache); }},
      layer.content);
}

} // namespace

std::vector<CompState> capture_layer_comp(const Document &document) {
  std::vector<CompState> states;
  for (const FlatEntry &entry : flatten_layers(document)) {
    const Layer &layer = *entry.layer;
    CompState state;
    state.id = layer.id;
    state.visible = layer.visible;
    const geom::IntRect bounds = content_bounds_of(layer);
    if (bounds.x0 < bounds.x1 && bounds.y0 < bounds.y1)
      state.position = std::pair{bounds.x0, bounds.y0};
    state.appearance = {layer.blend, layer.opacity, layer.fill_opacity, layer.effects};
    states.push_back(std::move(state));
  }
  return states;
}

std::vector<std::uint64_t> missing_comp_layers(const LayerComp &comp, const Document &document) {
  std::unordered_set<std::uint64_t> present;
  for (const FlatEntry &entry : flatten_layers(document))
    present.insert(entry.layer->id);
  std::vector<std::uint64_t> missing;
  for (const CompState &state : comp.states)
    if (!present.contains(state.id))
      missing.push_back(state.id);
  return missing;
}

} // namespace doc
