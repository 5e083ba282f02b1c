#include "compose/effect_layers.hpp"

#include "compose/effects_cache.hpp"
#include "compose/layer_pixels.hpp"

#include "base/parallel.hpp"

#include <optional>

namespace compose {

namespace {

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

// The layer's effects as its effects see it, computed with the rendering's colour state; the
// result is released at once, so only the caches hold it.
void prepare_one(const doc::Layer &layer, const geom::IntRect &region, CompositeContext &context,
                 const EffectThreadState &state) {
  color::with_thread_cmyk_transform(state.cmyk, [&] {
    const ScopedThreadFlags flags(state.flags);
    const std::optional<doc::Layer> copy = effects_layer(layer);
    (void)cached_layer_effects(copy ? *copy : layer, region, context);
  });
}

} // namespace

void collect_effect_layers(std::span<const doc::Layer> layers, const geom::IntRect &region,
                           int depth, std::vector<const doc::Layer *> &out) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (!counted(layers, i))
      continue;
    const doc::Layer &layer = layers[i];
    if (effects_active(layer) && !layer_misses_rect(layer, region))
      out.push_back(&layer);
    if (const auto *children = doc::children_of(layer); children && depth <= kMaxEffectDepth)
      collect_effect_layers(*children, region, depth + 1, out);
  }
}

void prepare_effects_parallel(std::span<const doc::Layer> layers, const geom::IntRect &region,
                              CompositeContext &context, const EffectThreadState &state) {
  std::vector<const doc::Layer *> entries;
  collect_effect_layers(layers, region, 0, entries);
  if (entries.empty())
    return;
  if (entries.size() == 1) {
    prepare_one(*entries.front(), region, context, state);
    return;
  }
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(entries.size()), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i)
          prepare_one(*entries[static_cast<std::size_t>(i)], region, context, state);
      });
}

} // namespace compose
