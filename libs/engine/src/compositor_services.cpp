// What the commit uses of the compositor: how far a layer's rendering can reach.

#include "family_services.hpp"

#include "raster/surface_bounds.hpp"

#include <algorithm>

namespace engine {
namespace {

bool has_enabled_effects(const doc::Layer &layer) {
  return layer.effects.enabled &&
         std::any_of(layer.effects.items.begin(), layer.effects.items.end(),
                     [](const doc::Effect &e) { return doc::effect_enabled(e); });
}

bool transparent_default(const raster::Surface &surface) {
  return std::all_of(surface.default_pixel.begin(), surface.default_pixel.end(),
                     [](std::uint8_t b) { return b == 0; });
}

geom::IntRect surface_reach(const raster::Surface &surface, const geom::IntRect &canvas) {
  if (!transparent_default(surface))
    return canvas;
  return raster::intersect(raster::tile_bounds(surface), canvas);
}

} // namespace

std::optional<geom::IntRect> layer_render_bounds(const doc::Layer &layer, std::uint32_t width,
                                                 std::uint32_t height) {
  const geom::IntRect canvas{
      0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(width, 2147483647)),
      static_cast<std::int32_t>(std::min<std::uint32_t>(height, 2147483647))};
  if (has_enabled_effects(layer))
    return std::nullopt;
  return std::visit(
      [&](const auto &content) -> std::optional<geom::IntRect> {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, doc::RasterContent>) {
          return surface_reach(content.surface, canvas);
        } else if constexpr (std::is_same_v<C, doc::GroupContent>) {
          geom::IntRect all{0, 0, 0, 0};
          for (const auto &child : content.children) {
            const auto bounds = layer_render_bounds(child, width, height);
            if (!bounds)
              return std::nullopt;
            if (!bounds->empty())
              all = all.empty() ? *bounds : geom::int_rect_union(all, *bounds);
          }
          return all;
        } else if constexpr (std::is_same_v<C, doc::AdjustmentContent> ||
                             std::is_same_v<C, doc::FillContent>) {
          return canvas;
        } else {
          if (!content.cache)
            return std::nullopt;
          return surface_reach(*content.cache, canvas);
        }
      },
      layer.content);
}

} // namespace engine
