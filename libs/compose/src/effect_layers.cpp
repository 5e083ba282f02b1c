#include "compose/effect_layers.hpp"

#include "compose/render_effects.hpp"

#include "base/parallel.hpp"
#include "raster/display_readout.hpp"
#include "raster/surface_bounds.hpp"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace compose {

// The context's effect cache, reached only from this file.
class EffectCacheAccess {
public:
  // The slot of one layer and region, filled once.
  static std::shared_ptr<const FxMaps>
  maps(RenderContext &context, std::uint64_t layer_id, const geom::IntRect &region,
       const std::function<std::shared_ptr<const FxMaps>()> &build) {
    const RenderContext::EffectKey key{layer_id, {region.x0, region.y0, region.x1, region.y1}};
    std::shared_ptr<RenderContext::EffectSlot> slot;
    {
      const std::lock_guard guard(context.lock_);
      auto &entry = context.effects_[key];
      if (!entry)
        entry = std::make_shared<RenderContext::EffectSlot>();
      slot = entry;
    }
    // Isolated so that a thread filling the slot never picks up, while it waits inside, another
    // request for the same slot from the pool.
    std::call_once(slot->filled,
                   [&] { tbb::this_task_arena::isolate([&] { slot->maps = build(); }); });
    return slot->maps;
  }
};

namespace {

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

geom::IntRect grown(const geom::IntRect &r, std::int64_t by) {
  return {saturate(std::int64_t{r.x0} - by), saturate(std::int64_t{r.y0} - by),
          saturate(std::int64_t{r.x1} + by), saturate(std::int64_t{r.y1} + by)};
}

geom::IntRect intersection(const geom::IntRect &a, const geom::IntRect &b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The surface that holds what the layer looks like, when it has one.
const raster::Surface *content_surface(const doc::Layer &layer) {
  if (const auto *r = std::get_if<doc::RasterContent>(&layer.content))
    return &r->surface;
  if (const auto *s = std::get_if<doc::ShapeContent>(&layer.content))
    return s->cache ? &*s->cache : nullptr;
  if (const auto *t = std::get_if<doc::TextContent>(&layer.content))
    return t->cache ? &*t->cache : nullptr;
  if (const auto *m = std::get_if<doc::SmartContent>(&layer.content))
    return m->cache ? &*m->cache : nullptr;
  return nullptr;
}

geom::IntRect from_rect(const geom::Rect &r) {
  const auto lo = [](double v) {
    return saturate(static_cast<std::int64_t>(std::clamp(std::floor(v), -3e9, 3e9)));
  };
  const auto hi = [](double v) {
    return saturate(static_cast<std::int64_t>(std::clamp(std::ceil(v), -3e9, 3e9)));
  };
  return {lo(r.x0), lo(r.y0), hi(r.x1), hi(r.y1)};
}

// The layer's content bounds; none when the content has no finite bounds (fills, adjustments,
// groups).
std::optional<geom::IntRect> content_bounds(const doc::Layer &layer) {
  if (const auto *s = std::get_if<doc::ShapeContent>(&layer.content)) {
    if (const auto b = doc::path_bounds(s->path))
      return from_rect(*b);
  }
  if (const raster::Surface *surface = content_surface(layer))
    return raster::content_bounds(*surface);
  if (std::holds_alternative<doc::TextContent>(layer.content) ||
      std::holds_alternative<doc::ShapeContent>(layer.content) ||
      std::holds_alternative<doc::SmartContent>(layer.content))
    return geom::IntRect{};
  return std::nullopt;
}

bool counted(std::span<const doc::Layer> layers, std::size_t i) {
  if (!layers[i].visible)
    return false;
  if (!layers[i].clipped)
    return true;
  for (std::size_t j = i; j-- > 0;)
    if (!layers[j].clipped)
      return layers[j].visible;
  return true;
}

bool reaches(const doc::Layer &layer, const geom::IntRect &region) {
  const std::optional<geom::IntRect> bounds = content_bounds(layer);
  if (!bounds)
    return true;
  if (bounds->empty())
    return false;
  return !intersection(grown(*bounds, effects_margin(layer)), region).empty();
}

void prepare_one(const doc::Layer &layer, const geom::IntRect &region, RenderContext &context,
                 const EffectThreadState &state) {
  color::with_thread_cmyk_transform(state.cmyk, [&] {
    const ScopedThreadFlags flags(state.flags);
    (void)layer_effects_cached(layer, region, context);
  });
}

} // namespace

void collect_effect_layers(std::span<const doc::Layer> layers, const geom::IntRect &region,
                           int depth, std::vector<const doc::Layer *> &out) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (!counted(layers, i))
      continue;
    const doc::Layer &layer = layers[i];
    if (has_enabled_effect(layer) && reaches(layer, region))
      out.push_back(&layer);
    if (const auto *children = doc::children_of(layer); children && depth <= MAX_EFFECT_DEPTH)
      collect_effect_layers(*children, region, depth + 1, out);
  }
}

geom::IntRect effect_region(const doc::Layer &layer, const geom::IntRect &region) {
  const std::int32_t margin = effects_margin(layer);
  const geom::IntRect reach = grown(region, margin);
  const std::optional<geom::IntRect> bounds = content_bounds(layer);
  const geom::IntRect r = bounds ? intersection(grown(*bounds, margin), reach) : reach;
  return r.empty() ? geom::IntRect{} : r;
}

std::vector<float> layer_coverage(const doc::Layer &layer, const geom::IntRect &rect) {
  const auto count = static_cast<std::size_t>(rect.width() * rect.height());
  if (std::holds_alternative<doc::FillContent>(layer.content))
    return std::vector<float>(count, 1.0f);
  std::vector<float> coverage(count, 0.0f);
  const raster::Surface *surface = content_surface(layer);
  if (!surface || count == 0)
    return coverage;
  std::vector<float> rgba(count * 4);
  raster::read_rect_display_rgba_f32(*surface, rect, rgba);
  for (std::size_t i = 0; i < count; ++i)
    coverage[i] = rgba[4 * i + 3];
  return coverage;
}

std::shared_ptr<const FxMaps>
layer_effects_cached(const doc::Layer &layer, const geom::IntRect &region, RenderContext &context) {
  return EffectCacheAccess::maps(context, layer.id, region, [&] {
    const geom::IntRect er = effect_region(layer, region);
    const std::optional<geom::IntRect> bounds = content_bounds(layer);
    const geom::IntRect frame = bounds && !bounds->empty() ? *bounds : er;
    FxEnv env{context.patterns(), er, {frame.x0, frame.y0}};
    if (layer.effects.reference)
      env.origin = *layer.effects.reference;
    return std::make_shared<const FxMaps>(
        effects::build_maps(layer, layer_coverage(layer, er), er, context.global_light.angle,
                            context.global_light.altitude, env, context));
  });
}

void prepare_effects_parallel(std::span<const doc::Layer> layers, const geom::IntRect &region,
                              RenderContext &context, const EffectThreadState &state) {
  std::vector<const doc::Layer *> entries;
  collect_effect_layers(layers, region, 0, entries);
  if (entries.empty())
    return;
  if (entries.size() == 1) {
    prepare_one(*entries.front(), region, context, state);
    return;
  }
  base::parallel_bands(
      0, static_cast<std::int64_t>(entries.size()), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i)
          prepare_one(*entries[static_cast<std::size_t>(i)], region, context, state);
      });
}

} // namespace compose
