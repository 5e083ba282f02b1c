/*
 * Sets up the state that a render works from and refreshes the part tied to a rectangle.
 * new_render_context derives gamma, canvas, light and mode from the document and attaches a
 * pattern cache, its own or a shared one. begin_render_call then drops stale effect results when
 * the rectangle changes.
 */
#include "compose/render_context_state.hpp"

#include <algorithm>
#include <limits>

namespace compose {

color::ColorMode pattern_mode_for(color::ColorMode mode) noexcept {
  using color::ColorMode;
  switch (mode) {
  case ColorMode::Bitmap:
  case ColorMode::Duotone:
    return ColorMode::Grayscale;
  case ColorMode::Indexed:
  case ColorMode::Multichannel:
    return ColorMode::Rgb;
  default:
    return mode;
  }
}

std::unique_ptr<CompositeContext> new_render_context(const doc::Document &document,
                                                     std::shared_ptr<RenderContext> patterns) {
  using color::ColorMode;
  auto context = std::make_unique<CompositeContext>();
  const ColorMode mode = document.mode;
  const bool f32 = document.depth == color::SampleFormat::F32;
  // A range test, so it depends on the order of the ColorMode values. F32 documents pass in every
  // mode and use gamma 1.0.
  context->gamma_mode = mode < ColorMode::Indexed || mode > ColorMode::Multichannel || f32;
  context->gamma = f32 ? 1.0f : 1.732f;
  context->canvas = doc::canvas_rect(document);
  context->global_light = {document.global_light.angle, document.global_light.altitude};
  context->document = &document;
  context->sample = document.depth;
  context->mode = mode;
  if (!patterns) {
    // The document outlives the context, so its pattern list is referred to, not copied.
    const PatternList list(std::shared_ptr<const void>{}, &document.patterns);
    patterns = std::make_shared<RenderContext>(list, kPatternCacheBudget, pattern_mode_for(mode));
  }
  // A cache passed in by the caller takes over this document's light too.
  patterns->global_light = context->global_light;
  context->pattern_cache = std::move(patterns);
  return context;
}

// Takes effects_lock while holding render_rect_lock; code needing both must keep that order or
// risk deadlock. Results not bound to a region survive the change.
void begin_render_call(CompositeContext &context, const geom::IntRect &rect) {
  const std::lock_guard guard(context.render_rect_lock);
  if (context.render_rect == rect)
    return;
  context.render_rect = rect;
  const std::lock_guard effects(context.effects_lock);
  std::erase_if(context.effects_results, [](const auto &kv) { return kv.second.region_bound; });
}

std::shared_ptr<RenderContext> new_render_context_with_patterns(PatternList patterns,
                                                                std::uint64_t budget) {
  return std::make_shared<RenderContext>(std::move(patterns), budget, color::ColorMode::Rgb);
}

} // namespace compose
