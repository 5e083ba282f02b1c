#include "engine/slice_bounds.hpp"

#include "compose/fx_maps.hpp"
#include "doc/layer.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <variant>

namespace engine {
namespace {

geom::IntRect cached_bounds(const std::optional<raster::Surface> &cache) {
  return cache ? raster::content_bounds(*cache) : geom::IntRect{};
}

geom::IntRect content_rect(const doc::Layer &layer);

geom::IntRect children_union(const std::vector<doc::Layer> &children) {
  geom::IntRect out{};
  for (const doc::Layer &child : children) {
    if (!child.visible)
      continue;
    const geom::IntRect bounds = layer_slice_bounds(child);
    if (out.empty())
      out = bounds;
    else if (!bounds.empty())
      out = {std::min(out.x0, bounds.x0), std::min(out.y0, bounds.y0), std::max(out.x1, bounds.x1),
             std::max(out.y1, bounds.y1)};
  }
  return out;
}

geom::IntRect content_rect(const doc::Layer &layer) {
  if (const auto *pixels = std::get_if<doc::RasterContent>(&layer.content))
    return raster::content_bounds(pixels->surface);
  if (const auto *text = std::get_if<doc::TextContent>(&layer.content))
    return cached_bounds(text->cache);
  if (const auto *shape = std::get_if<doc::ShapeContent>(&layer.content))
    return cached_bounds(shape->cache);
  if (const auto *smart = std::get_if<doc::SmartContent>(&layer.content))
    return cached_bounds(smart->cache);
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content))
    return group->artboard ? group->artboard->rect : children_union(group->children);
  return {};
}

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

geom::IntRect layer_slice_bounds(const doc::Layer &layer) {
  const geom::IntRect rect = content_rect(layer);
  const bool effects_on = layer.effects.enabled &&
                          std::any_of(layer.effects.items.begin(), layer.effects.items.end(),
                                      [](const doc::Effect &e) { return doc::effect_enabled(e); });
  if (rect.empty() || !effects_on)
    return rect;
  const std::int64_t m = compose::effects_margin(layer);
  return {saturate(rect.x0 - m), saturate(rect.y0 - m), saturate(std::int64_t{rect.x1} + m),
          saturate(std::int64_t{rect.y1} + m)};
}

} // namespace engine
