#include "compose/effects_cache.hpp"

#include "base/budget_cache.hpp"
#include "base/saturating.hpp"
#include "compose/distance_field.hpp"
#include "compose/layer_bounds.hpp"
#include "compose/render_context_fingerprint.hpp"
#include "compose/render_effects.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>

namespace compose {
namespace {

constexpr std::uint64_t kMib = 1048576;
constexpr std::uint64_t kTileRefCharge = 32;

std::int32_t sat32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

geom::IntRect grown(const geom::IntRect &r, std::int64_t by) noexcept {
  return {sat32(r.x0 - by), sat32(r.y0 - by), sat32(std::int64_t{r.x1} + by),
          sat32(std::int64_t{r.y1} + by)};
}

geom::IntRect meet(const geom::IntRect &a, const geom::IntRect &b) noexcept {
  const geom::IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                        std::min(a.y1, b.y1)};
  return r.empty() ? geom::IntRect{} : r;
}

geom::IntRect unite(const geom::IntRect &a, const geom::IntRect &b) {
  if (a.empty())
    return b.empty() ? geom::IntRect{} : b;
  return b.empty() ? a : geom::int_rect_union(a, b);
}

bool inside(const geom::IntRect &inner, const geom::IntRect &outer) noexcept {
  return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 &&
         outer.y1 >= inner.y1;
}

struct StoredEffects {
  std::shared_ptr<const FxMaps> result;
  TileRefs tiles; // keeps the source tiles' addresses from being reused while the entry lives
};

using EffectsCache = base::BudgetCache<std::uint64_t, StoredEffects>;

EffectsCache &effects_cache() {
  static EffectsCache instance({base::Eviction::OldestInsertion, kDefaultEffectsCacheBudget});
  return instance;
}

template <class T> void put(std::string &out, const T &value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// Bevel textures and pattern fills read the pattern list, and fills render by the document's
// mode and sample format; none of these is part of a layer's fingerprint.
std::uint64_t effects_salt(CompositeContext &context) {
  std::call_once(context.effects_salt_built, [&] {
    std::string bytes;
    put(bytes, static_cast<std::uint64_t>(context.mode));
    put(bytes, static_cast<std::uint64_t>(context.sample));
    if (const PatternList patterns =
            context.pattern_cache ? context.pattern_cache->patterns() : nullptr)
      for (const doc::Pattern &p : *patterns) {
        for (const std::string *text : {&p.id, &p.name}) {
          put(bytes, static_cast<std::uint64_t>(text->size()));
          bytes += *text;
        }
        put(bytes, p.width);
        put(bytes, p.height);
        put(bytes, surface_fingerprint(p.surface));
      }
    context.effects_salt = siphash13(bytes);
  });
  return context.effects_salt;
}

std::uint64_t effects_key(std::uint64_t fingerprint, std::uint64_t salt,
                          const geom::IntRect &region, const GlobalLight &light) {
  std::string bytes;
  put(bytes, fingerprint);
  put(bytes, salt);
  for (std::int32_t v : {region.x0, region.y0, region.x1, region.y1})
    put(bytes, v);
  put(bytes, light.angle);
  put(bytes, light.altitude);
  return siphash13(bytes);
}

std::shared_ptr<const FxMaps> compute(const doc::Layer &layer, const geom::IntRect &region,
                                      CompositeContext &context) {
  Coverage shape = region.empty() ? Coverage{} : layer_shape_for_effects(layer, region, context);
  const geom::IntRect frame = effects_reference_bounds(layer, context.canvas);
  std::optional<RenderContext> no_patterns;
  RenderContext &patterns = context.pattern_cache
                                ? *context.pattern_cache
                                : no_patterns.emplace(nullptr, kPatternCacheBudget, context.mode);
  FxEnv env{patterns.patterns(), region, {frame.x0, frame.y0}};
  if (layer.effects.reference)
    env.origin = *layer.effects.reference;
  return std::make_shared<const FxMaps>(
      effects::build_maps(layer, std::move(shape), region, context.global_light.angle,
                          context.global_light.altitude, env, patterns));
}

// The result with the tiles it was computed from, charged for both.
base::Computed<StoredEffects> fill(const doc::Layer &layer, const geom::IntRect &region,
                                   CompositeContext &context) {
  TileRefs tiles;
  std::string scratch;
  hash_layer(layer, scratch, &tiles);
  std::shared_ptr<const FxMaps> result = compute(layer, region, context);
  const std::uint64_t charge = base::saturating_add(
      fx_maps_bytes(*result), base::saturating_mul(tiles.size(), kTileRefCharge));
  return {{std::move(result), std::move(tiles)}, charge};
}

} // namespace

geom::IntRect effect_layer_bounds(const doc::Layer &layer, const geom::IntRect &rect) {
  const auto *group = std::get_if<doc::GroupContent>(&layer.content);
  if (!group || group->artboard)
    return layer_bounds(layer, rect);
  if (!layer.advanced.transparencyShapes &&
      (layer.advanced.knockout != doc::Knockout::None || has_enabled_effect(layer)))
    return layer_bounds(layer, rect);
  geom::IntRect bounds;
  for (const doc::Layer &child : group->children) {
    if (!child.visible)
      continue;
    geom::IntRect b = effect_layer_bounds(child, rect);
    if (b.empty())
      continue;
    if (has_enabled_effect(child))
      b = grown(b, effects_margin(child));
    bounds = unite(bounds, b);
  }
  return bounds;
}

geom::IntRect effects_reference_bounds(const doc::Layer &layer, const geom::IntRect &canvas) {
  if (std::holds_alternative<doc::ShapeContent>(layer.content))
    if (const auto path = shape_path_pixel_bounds(layer))
      return *path;
  // Gradients and textures need a frame to lay out on even for a layer that shows nothing.
  const geom::IntRect bounds = layer_bounds(layer, canvas);
  return bounds.empty() ? canvas : bounds;
}

EffectsRegion layer_effects_region(const doc::Layer &layer, const geom::IntRect &tile,
                                   CompositeContext &context) {
  const std::int64_t m = effects_margin(layer);
  const geom::IntRect b = effect_layer_bounds(layer, context.canvas);
  EffectsRegion out{b.empty() ? geom::IntRect{} : grown(b, m), false};
  std::optional<geom::IntRect> render_rect;
  {
    const std::lock_guard guard(context.render_rect_lock);
    render_rect = context.render_rect;
  }
  const bool try_cut =
      render_rect && (tile.empty() || inside(tile, *render_rect)) &&
      !layer.advanced.transparencyShapes &&
      (layer.advanced.knockout != doc::Knockout::None || has_enabled_effect(layer)) &&
      effects_position_independent(layer.effects.items);
  if (try_cut) {
    const geom::IntRect cut = meet(out.rect, grown(*render_rect, 2 * m));
    out.region_bound = cut != out.rect;
    out.rect = cut;
  }
  return out;
}

std::shared_ptr<const FxMaps> cached_layer_effects(const doc::Layer &layer,
                                                   const geom::IntRect &tile,
                                                   CompositeContext &context) {
  const EffectsRegion region = layer_effects_region(layer, tile, context);
  if (fx_nocache_flag())
    return compute(layer, region.rect, context);
  const std::uint64_t key = effects_key(layer_fingerprint_in_context(layer, context),
                                        effects_salt(context), region.rect, context.global_light);
  {
    const std::lock_guard guard(context.effects_lock);
    if (const auto it = context.effects_results.find(key); it != context.effects_results.end())
      return it->second.result;
  }
  const std::shared_ptr<const StoredEffects> stored =
      effects_cache().get_or_compute(key, [&] { return fill(layer, region.rect, context); });
  const std::lock_guard guard(context.effects_lock);
  const auto [it, fresh] =
      context.effects_results.try_emplace(key, EffectsEntry{stored->result, region.region_bound});
  return it->second.result;
}

std::uint64_t purge_effects_cache() { return effects_cache().purge(); }

void set_effects_cache_budget_mb(std::int64_t megabytes) {
  effects_cache().set_byte_budget(
      megabytes < 2 ? kMib : base::saturating_mul(static_cast<std::uint64_t>(megabytes), kMib));
}

std::uint64_t effects_cache_budget() { return effects_cache().byte_budget(); }

std::uint64_t effects_cache_bytes() { return effects_cache().bytes(); }

std::size_t effects_cache_entries() { return effects_cache().entries(); }

std::uint64_t fx_maps_bytes(const FxMaps &maps) noexcept {
  std::uint64_t floats = maps.shape.values.size();
  for (const std::vector<Map> &entry : maps.maps)
    for (const Map &m : entry)
      floats = base::saturating_add(floats, m.values.size());
  for (const auto *plane : {&maps.inner_distance, &maps.outer_distance, &maps.outer_distance_far,
                            &maps.outer_distance_vector, &maps.outer_distance_vector_far})
    if (*plane)
      floats = base::saturating_add(floats, (*plane)->size());
  return base::saturating_mul(floats, sizeof(float));
}

Coverage layer_shape(const doc::Document &document, const doc::Layer &layer,
                     const geom::IntRect &rect) {
  const std::unique_ptr<CompositeContext> context = new_render_context(document);
  return layer_shape_for_effects(layer, rect, *context);
}

std::pair<std::int32_t, geom::IntRect> stroke_band_rect(const doc::Document &document,
                                                        const doc::Layer &layer,
                                                        const doc::Stroke &stroke) {
  if (std::holds_alternative<doc::Color>(stroke.fx.paint) || !has_enabled_effect(layer))
    return {0, {}};
  const std::unique_ptr<CompositeContext> context = new_render_context(document);
  const std::shared_ptr<const FxMaps> maps = cached_layer_effects(layer, context->canvas, *context);
  const float reach = stroke_reach(stroke.fx);
  for (const StrokeFrame &band : maps->stroke_frames)
    if (std::bit_cast<std::uint32_t>(band.reach) == std::bit_cast<std::uint32_t>(reach))
      return {1, band.frame};
  return {0, {}};
}

} // namespace compose
