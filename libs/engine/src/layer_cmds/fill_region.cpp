#include "layer_cmds/fill_region.hpp"

#include "base/parallel.hpp"
#include "color/mode_conversion.hpp"
#include "raster/region.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace engine {
namespace {

geom::IntRect tile_rect(const raster::TileKey &key) {
  const std::int64_t x = std::int64_t{key.tx} * raster::tile_size;
  const std::int64_t y = std::int64_t{key.ty} * raster::tile_size;
  return {raster::saturate_i32(x), raster::saturate_i32(y),
          raster::saturate_i32(x + raster::tile_size), raster::saturate_i32(y + raster::tile_size)};
}

geom::IntRect intersect(const geom::IntRect &a, const geom::IntRect &b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

struct FillPlan {
  const raster::Surface &surface;
  geom::IntRect region;
  std::vector<float> fill; // the colour in the surface's channels, alpha 1 when it has one
  float strength = 1;
  const raster::Surface *mask = nullptr;
  raster::TilePtr solid;
};

// The new tile for one key, or null when its pixels do not change.
raster::TilePtr fill_tile(const FillPlan &plan, const raster::TileKey &key) {
  const geom::IntRect whole = tile_rect(key);
  const geom::IntRect rect = intersect(whole, plan.region);
  if (plan.solid && !plan.mask && rect.x0 == whole.x0 && rect.y0 == whole.y0 &&
      rect.x1 == whole.x1 && rect.y1 == whole.y1)
    return plan.solid;
  raster::Surface one{plan.surface.format, plan.surface.default_pixel, {}};
  const auto held = plan.surface.tiles.find(key);
  if (held != plan.surface.tiles.end())
    one.tiles.emplace(key, held->second);
  std::vector<float> pixels = raster::read_rect_f32(one, rect);
  const std::vector<float> coverage =
      plan.mask ? raster::read_rect_f32(*plan.mask, rect)
                : std::vector<float>(pixels.size() / plan.surface.format.samples_per_pixel(), 1);
  const std::size_t samples = plan.surface.format.samples_per_pixel();
  const std::size_t colours = plan.surface.format.color_channels();
  const bool has_alpha = plan.surface.format.alpha;
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    if (coverage[i] <= 0)
      continue;
    float *p = &pixels[i * samples];
    const float k = coverage[i] * plan.strength;
    const float a = has_alpha ? p[colours] : 1.0f;
    const float mixed = (1 - k) * a + k;
    for (std::size_t c = 0; c < colours; ++c)
      p[c] = mixed > 0 ? ((1 - k) * a * p[c] + k * plan.fill[c]) / mixed : 0;
  }
  raster::write_rect_f32(one, rect, pixels);
  const raster::TilePtr &written = one.tiles.at(key);
  if (held != plan.surface.tiles.end() && held->second->size() == written->size() &&
      std::memcmp(held->second->bytes().data(), written->bytes().data(), written->size()) == 0)
    return nullptr;
  return written;
}

} // namespace

EngineResult<void> fill_region_with_color(raster::Surface &surface, const geom::IntRect &region,
                                          const std::array<float, 4> &colour,
                                          const raster::Surface *mask) {
  if (region.empty())
    return {};
  FillPlan plan{surface,
                region,
                color::rgb_to_pixel_values(surface.format, {colour[0], colour[1], colour[2], 1}),
                colour[3],
                mask,
                nullptr};
  if (colour[3] == 1.0f && !surface.format.alpha && !mask)
    plan.solid = raster::filled_tile_buffer(
        surface.format, raster::new_surface_filled(surface.format, plan.fill).default_pixel);
  std::vector<raster::TileKey> keys;
  for (std::int32_t ty = region.y0 >> 8; ty <= (region.y1 - 1) >> 8; ++ty)
    for (std::int32_t tx = region.x0 >> 8; tx <= (region.x1 - 1) >> 8; ++tx)
      keys.push_back({tx, ty});
  std::vector<raster::TilePtr> results(keys.size());
  (void)base::parallel_bands(0, std::int64_t(keys.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i < end; ++i)
                                 results[std::size_t(i)] = fill_tile(plan, keys[std::size_t(i)]);
                             });
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (results[i])
      surface.tiles[keys[i]] = std::move(results[i]);
  return {};
}

} // namespace engine
