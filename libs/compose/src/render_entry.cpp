#include "compose/render_entry.hpp"

#include "compose/composite_color.hpp"
#include "compose/layer_stack.hpp"
#include "compose/render_driver.hpp"
#include "compose/thread_flags.hpp"

namespace compose {

RgbaImage render_document(const doc::Document &document, const geom::IntRect &rect,
                          std::int32_t tile_size) {
  const std::unique_ptr<CompositeContext> context = new_render_context(document);
  return render_core(document, rect, tile_size, *context);
}

RgbaImage render_document_full(const doc::Document &document) {
  return render_document(document, doc::canvas_rect(document), kDefaultRenderTile);
}

RgbaImage render_rgba_f32(const doc::Document &document, const geom::IntRect &rect, bool lab_mixing,
                          bool float_maths, CompositeContext &context) {
  RgbaImage image = document.mode == color::ColorMode::Multichannel
                        ? render_channel_inks(document, rect)
                        : new_rgba_image(rect);
  const ScopedThreadFlags flags({lab_mixing, float_maths});
  composite_layers(document.layers, image, context, true, false);
  return image;
}

RgbaImage with_color_context(const color::ProfileContextPtr &color_context,
                             const doc::Document &document, const geom::IntRect &rect,
                             bool lab_mixing, bool float_maths, CompositeContext &context) {
  return color::with_thread_cmyk_transform(color_context, [&] {
    return render_rgba_f32(document, rect, lab_mixing, float_maths, context);
  });
}

RgbaImage render_region_rgba_f32(const doc::Layer &layer, const geom::IntRect &rect) {
  RgbaImage image = new_rgba_image(rect);
  CompositeContext context;
  context.gamma_mode = false;
  context.pattern_cache = new_render_context_with_patterns(
      std::make_shared<const std::vector<doc::Pattern>>(), kPatternCacheBudget);
  context.canvas = rect;
  context.global_light = {120, 30};
  context.pattern_cache->global_light = context.global_light;
  composite_layers({&layer, 1}, image, context, true, false);
  return image;
}

RgbaImage render_layer_in_document(const doc::Document &document, const doc::Layer &layer,
                                   const geom::IntRect &rect) {
  if (rect.empty())
    return {{}, rect};
  if (rect.width() * rect.height() > kMaxRenderPixels)
    return {{}, {}};
  const std::unique_ptr<CompositeContext> context = new_render_context(document);
  const bool lab = document.mode == color::ColorMode::Lab;
  const bool f32 = document.depth == color::SampleFormat::F32;
  return color::with_thread_cmyk_transform(document_color_context(document), [&] {
    const ScopedThreadFlags flags({lab, f32});
    RgbaImage image = new_rgba_image(rect);
    composite_layers({&layer, 1}, image, *context, true, false);
    return image;
  });
}

} // namespace compose
