#include "compose/layer_pixels.hpp"

#include "compose/fill_render.hpp"
#include "compose/fx_maps.hpp"
#include "compose/gradient_render.hpp"
#include "compose/layer_bounds.hpp"
#include "compose/layer_stack.hpp"
#include "compose/mask_coverage.hpp"
#include "compose/painted_bounds.hpp"
#include "compose/pattern_fill.hpp"
#include "compose/render_effects.hpp"
#include "compose/shape_stroke_render.hpp"

#include "color/mode_conversion.hpp"
#include "doc/mask_coverage.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"
#include "vector/coverage.hpp"
#include "vector/mask_coverage.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace compose {
namespace {

// The readout writes every value of the rectangle (stored pixels or the default pixel), so the
// image is not zeroed first.
RgbaImage read_display(const raster::Surface &surface, const geom::IntRect &rect) {
  RgbaImage image = new_unset_rgba_image(rect);
  if (!image.pixels.empty())
    raster::read_rect_display_rgba_f32(
        surface, rect, std::span<float>(image.pixels.front().data(), image.pixels.size() * 4));
  return image;
}

const vector::VectorMaskPlan &vector_plan(const doc::VectorMask &mask, CompositeContext &context) {
  std::shared_ptr<VectorMaskEntry> entry;
  {
    const std::lock_guard guard(context.vector_mask_lock);
    for (const auto &e : context.vector_masks)
      if (e->mask == mask) {
        entry = e;
        break;
      }
    if (!entry) {
      entry = std::make_shared<VectorMaskEntry>();
      entry->mask = mask;
      context.vector_masks.push_back(entry);
    }
  }
  std::call_once(entry->filled, [&] {
    entry->plan = std::make_shared<const vector::VectorMaskPlan>(vector::vector_mask_plan(mask));
  });
  return *static_cast<const vector::VectorMaskPlan *>(entry->plan.get());
}

std::int32_t saturate(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Painted bounds of the content, united with a shape's path bounds.
} // namespace

geom::IntRect layer_content_extent(const doc::Layer &layer) {
  geom::IntRect bounds;
  if (const raster::Surface *surface = layer_content_surface(layer))
    bounds = cached_content_bounds(*surface);
  if (const auto *shape = std::get_if<doc::ShapeContent>(&layer.content))
    if (const auto b = doc::path_bounds(shape->path)) {
      const auto lo = [](double v) {
        return saturate(static_cast<std::int64_t>(std::clamp(std::floor(v), -3e9, 3e9)));
      };
      const auto hi = [](double v) {
        return saturate(static_cast<std::int64_t>(std::clamp(std::ceil(v), -3e9, 3e9)));
      };
      const geom::IntRect p{lo(b->x0), lo(b->y0), hi(b->x1), hi(b->y1)};
      bounds = bounds.empty() ? p : geom::int_rect_union(bounds, p);
    }
  return bounds;
}

namespace {

bool overlaps(const geom::IntRect &a, const geom::IntRect &b) noexcept {
  return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

} // namespace

const raster::Surface *layer_content_surface(const doc::Layer &layer) noexcept {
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

void multiply_alpha(RgbaImage &image, const Coverage &coverage) noexcept {
  const std::size_t n = std::min(image.pixels.size(), coverage.size());
  for (std::size_t i = 0; i < n; ++i)
    image.pixels[i][3] *= coverage[i];
}

std::optional<RgbaImage> layer_pixels(const doc::Layer &layer, const geom::IntRect &rect,
                                      CompositeContext &context) {
  RgbaImage image;
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content))
    return std::nullopt;
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    image = new_rgba_image(rect);
    composite_layers(group->children, image, context, false, true);
  } else if (const auto *fill = std::get_if<doc::FillContent>(&layer.content)) {
    if (layer.fill_cache && layer.fill_cache->first == fill->fill)
      image = read_display(layer.fill_cache->second, rect);
    else
      image = fill_layer_pixels(layer, fill->fill, rect, context);
  } else if (const raster::Surface *surface = layer_content_surface(layer)) {
    image = read_display(*surface, rect);
  } else {
    image = new_rgba_image(rect);
  }
  // A lone pixel mask, the common case, is read into the thread's reused coverage rather than a
  // fresh vector per layer and tile; every other mask goes the general way.
  if (layer.mask && !layer.vector_mask && !has_feathered_mask(layer)) {
    thread_local Coverage coverage;
    doc::mask_coverage(*layer.mask, rect, coverage);
    multiply_alpha(image, coverage);
  } else if (const auto coverage = layer_coverage(layer, rect, context)) {
    multiply_alpha(image, *coverage);
  }
  return image;
}

std::optional<Coverage> layer_coverage(const doc::Layer &layer, const geom::IntRect &rect,
                                       CompositeContext &context) {
  if (has_feathered_mask(layer)) {
    // A feathered mask blurs across tiles, so its coverage comes from the whole canvas.
    const std::shared_ptr<const raster::Surface> canvas = mask_to_coverage(layer, context);
    return raster::read_rect_f32(*canvas, rect);
  }
  std::optional<Coverage> vector_cov;
  std::optional<Coverage> layer_cov;
  if (layer.vector_mask) {
    const vector::VectorMaskPlan &plan = vector_plan(*layer.vector_mask, context);
    vector_cov = vector::vector_mask_plan_coverage_serial(plan, rect);
  }
  if (layer.mask) {
    layer_cov.emplace();
    doc::mask_coverage(*layer.mask, rect, *layer_cov);
  }
  if (!vector_cov)
    return layer_cov;
  if (!layer_cov)
    return vector_cov;
  const std::size_t n = std::min(vector_cov->size(), layer_cov->size());
  for (std::size_t i = 0; i < n; ++i)
    (*layer_cov)[i] *= (*vector_cov)[i];
  return layer_cov;
}

RgbaImage fill_layer_pixels(const doc::Layer &layer, const doc::Fill &fill,
                            const geom::IntRect &rect, CompositeContext &context) {
  if (const auto *solid = std::get_if<doc::SolidFill>(&fill)) {
    const color::Rgb rgb = color::to_display_rgb(solid->color);
    return new_rgba_image(rect, {rgb[0], rgb[1], rgb[2], solid->color.alpha});
  }
  const geom::IntRect frame = mask_clip_rect(layer, context.canvas);
  if (context.mode == color::ColorMode::Cmyk)
    if (const auto surface = render_fill_surface(fill, rect, frame, context.sample))
      return read_display(*surface, rect);
  RgbaImage image = new_rgba_image(rect);
  std::vector<float> values;
  if (std::holds_alternative<doc::GradientFill>(fill)) {
    const bool integer = context.sample != color::SampleFormat::F32;
    const float levels = context.sample == color::SampleFormat::U8 ? 255.0f : 32768.0f;
    values = render_gradient_rgba(fill, rect, frame, {integer, levels});
  } else if (const auto *pattern = std::get_if<doc::PatternFill>(&fill)) {
    const std::shared_ptr<const Tile> tile =
        pattern_tile(*context.pattern_cache, pattern->id, pattern->name);
    if (tile)
      values = pattern_fill(
          *tile,
          pattern_transform(frame, pattern->link, pattern->phase, pattern->scale, pattern->angle),
          rect);
  }
  const std::size_t n = std::min(image.pixels.size(), values.size() / 4);
  for (std::size_t i = 0; i < n; ++i)
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(4 * i), 4, image.pixels[i].begin());
  return image;
}

bool effects_active(const doc::Layer &layer) { return has_enabled_effect(layer); }

std::optional<doc::Layer> effects_layer(const doc::Layer &layer) {
  if (!effects_active(layer))
    return std::nullopt;
  const bool hide_mask = layer.advanced.layerMaskHidesEffects && layer.mask && layer.mask->enabled;
  const bool hide_vector =
      layer.advanced.vectorMaskHidesEffects && layer.vector_mask && layer.vector_mask->enabled;
  if (!hide_mask && !hide_vector)
    return std::nullopt;
  doc::Layer copy = layer;
  if (hide_mask)
    copy.mask.reset();
  if (hide_vector)
    copy.vector_mask.reset();
  return copy;
}

std::optional<Coverage> hiding_coverage(const doc::Layer &layer, const geom::IntRect &rect,
                                        CompositeContext &context) {
  if (!effects_active(layer))
    return std::nullopt;
  doc::Layer masks;
  if (layer.advanced.layerMaskHidesEffects && layer.mask && layer.mask->enabled)
    masks.mask = layer.mask;
  if (layer.advanced.vectorMaskHidesEffects && layer.vector_mask && layer.vector_mask->enabled)
    masks.vector_mask = layer.vector_mask;
  if (!masks.mask && !masks.vector_mask)
    return std::nullopt;
  return layer_coverage(masks, rect, context);
}

bool content_transparent_outside_tiles(const doc::Layer &layer) {
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content))
    return std::ranges::all_of(group->children, [](const doc::Layer &child) {
      return !child.visible || content_transparent_outside_tiles(child);
    });
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content) ||
      std::holds_alternative<doc::FillContent>(layer.content))
    return true;
  const raster::Surface *surface = layer_content_surface(layer);
  if (!surface)
    return true;
  if (!surface->format.alpha)
    return false;
  const std::vector<float> def = raster::default_pixel_f32(*surface);
  return def.empty() || !(def.back() > 0);
}

bool layer_misses_rect(const doc::Layer &layer, const geom::IntRect &rect) {
  if (effects_active(layer)) {
    if (!content_transparent_outside_tiles(layer))
      return false;
    if (std::holds_alternative<doc::GroupContent>(layer.content) ||
        std::holds_alternative<doc::AdjustmentContent>(layer.content) ||
        std::holds_alternative<doc::FillContent>(layer.content))
      return false;
    const geom::IntRect bounds = layer_content_extent(layer);
    if (bounds.empty())
      return true;
    const std::int64_t m = effects_margin(layer);
    const geom::IntRect grown{saturate(bounds.x0 - m), saturate(bounds.y0 - m),
                              saturate(std::int64_t{bounds.x1} + m),
                              saturate(std::int64_t{bounds.y1} + m)};
    return !overlaps(grown, rect);
  }
  if (std::holds_alternative<doc::GroupContent>(layer.content) ||
      std::holds_alternative<doc::AdjustmentContent>(layer.content) ||
      std::holds_alternative<doc::FillContent>(layer.content))
    return false;
  const raster::Surface *surface = layer_content_surface(layer);
  if (!surface)
    return true;
  if (raster::rect_has_tiles(*surface, rect))
    return false;
  return content_transparent_outside_tiles(layer);
}

std::optional<StrokedShapePixels> stroked_shape_pixels(const doc::Layer &layer,
                                                       const geom::IntRect &rect,
                                                       CompositeContext &context) {
  const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
  if (shape == nullptr)
    return std::nullopt;
  auto parts = render_layer_cpu(*shape, context.canvas, context.sample);
  if (!parts)
    return std::nullopt;
  return StrokedShapePixels{read_display(parts->fill, rect), read_display(parts->stroke, rect),
                            layer_coverage(layer, rect, context)};
}

} // namespace compose

namespace compose {
namespace {

Coverage alpha_of(const RgbaImage &image) {
  Coverage alpha(image.pixels.size());
  for (std::size_t i = 0; i < alpha.size(); ++i)
    alpha[i] = image.pixels[i][3];
  return alpha;
}

// The path's coverage P merged with the stored rendering's alpha S: 1 where the path covers
// fully, else P faded by the strongest stored alpha nearby, plus S.
Coverage path_shape(const doc::Path &path, const raster::Surface *stored,
                    const geom::IntRect &rect) {
  Coverage p = vector::path_coverage(path, rect);
  const auto w = static_cast<std::int64_t>(rect.width());
  const auto h = static_cast<std::int64_t>(rect.height());
  Coverage s(p.size(), 0.0f);
  if (stored)
    s = alpha_of(read_display(*stored, rect));
  Coverage out(p.size());
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, h, 16, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < w; ++x) {
        const auto i = static_cast<std::size_t>(y * w + x);
        if (p[i] >= 0.999f) {
          out[i] = 1;
          continue;
        }
        float m = 0;
        for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
          for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1);
               ++nx)
            m = std::max(m, s[static_cast<std::size_t>(ny * w + nx)]);
        out[i] = std::clamp(p[i] * (1 - std::min(m, 1.0f)) + s[i], 0.0f, 1.0f);
      }
  });
  return out;
}

bool has_anchor(const doc::Path &path) noexcept {
  return std::ranges::any_of(path.subpaths, [](const doc::Subpath &s) { return !s.knots.empty(); });
}

bool opaque_fill(const doc::Fill &fill) {
  if (const auto *solid = std::get_if<doc::SolidFill>(&fill))
    return solid->color.alpha >= 1;
  if (const auto *gradient = std::get_if<doc::GradientFill>(&fill))
    return std::ranges::all_of(gradient->stops,
                               [](const doc::ColorStop &s) { return s.color.alpha >= 1; }) &&
           std::ranges::all_of(gradient->opacity_stops,
                               [](const doc::OpacityStop &s) { return s.opacity >= 1; });
  return false;
}

} // namespace

const doc::Path *shape_path_drawn(const doc::Layer &layer) noexcept {
  const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
  if (!shape || !shape->fill || (shape->stroke && shape->stroke->width > 0) ||
      shape->path.inverted || !has_anchor(shape->path))
    return nullptr;
  return &shape->path;
}

Coverage layer_shape_for_effects(const doc::Layer &layer, const geom::IntRect &rect,
                                 CompositeContext &context) {
  const std::size_t n = rect.empty() ? 0 : static_cast<std::size_t>(rect.width() * rect.height());
  if (!layer.advanced.transparencyShapes)
    return layer_coverage(layer, rect, context).value_or(Coverage(n, 1.0f));
  if (const doc::Path *path = shape_path_drawn(layer)) {
    Coverage shape = path_shape(*path, layer_content_surface(layer), rect);
    if (const auto coverage = layer_coverage(layer, rect, context))
      for (std::size_t i = 0; i < shape.size() && i < coverage->size(); ++i)
        shape[i] *= (*coverage)[i];
    return shape;
  }
  if (const auto pixels = layer_pixels(layer, rect, context))
    return alpha_of(*pixels);
  return Coverage(n, 0.0f);
}

bool is_opaque_plain_fill(const doc::Layer &layer, color::ColorMode mode) {
  const auto *fill = std::get_if<doc::FillContent>(&layer.content);
  if (!fill || !opaque_fill(fill->fill))
    return false;
  if (layer.fill_cache && layer.fill_cache->first == fill->fill)
    return false;
  if (!layer.visible || layer.clipped || layer.blend != color::BlendMode::Normal ||
      !(layer.opacity >= 1) || !(layer.fill_opacity >= 1))
    return false;
  if ((layer.mask && layer.mask->enabled) || (layer.vector_mask && layer.vector_mask->enabled) ||
      effects_active(layer))
    return false;
  return layer.excluded_channels == 0 && !blend_if_active(layer, mode);
}

} // namespace compose
