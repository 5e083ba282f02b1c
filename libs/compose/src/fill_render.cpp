#include "compose/fill_render.hpp"

#include "compose/gradient_render.hpp"
#include "gradient_render_eval.hpp"

#include "color/mode_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace compose {

namespace {

std::int32_t saturate_i32(double v) noexcept {
  if (std::isnan(v))
    return 0;
  return static_cast<std::int32_t>(std::clamp(v, double{std::numeric_limits<std::int32_t>::min()},
                                              double{std::numeric_limits<std::int32_t>::max()}));
}

geom::IntRect intersect(const geom::IntRect &a, const geom::IntRect &b) noexcept {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// `rect` narrowed to `bounds`, unless nothing would be left.
geom::IntRect narrowed(const geom::IntRect &rect, const geom::IntRect &bounds) noexcept {
  const geom::IntRect both = intersect(rect, bounds);
  return both.empty() ? rect : both;
}

} // namespace

std::optional<raster::Surface> render_fill_surface(const doc::Fill &fill, const geom::IntRect &rect,
                                                   const geom::IntRect &frame,
                                                   color::SampleFormat sample) {
  if (std::holds_alternative<doc::PatternFill>(fill))
    return std::nullopt;
  raster::Surface surface = raster::new_surface({color::ColorMode::Cmyk, sample, true});
  if (const auto *solid = std::get_if<doc::SolidFill>(&fill)) {
    const color::Color c = color::convert_color_mode(solid->color, color::ColorMode::Cmyk);
    const float values[5] = {c.c[0], c.c[1], c.c[2], c.c[3], solid->color.alpha};
    if (!rect.empty())
      raster::fill_rect(surface, rect, values);
  } else if (!rect.empty()) {
    const auto &gradient = std::get<doc::GradientFill>(fill);
    const auto prepared = gradient_lut_cmyk(gradient);
    std::vector<float> buffer(
        static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()) * 5, 0.0f);
    detail::evaluate_gradient(gradient, *prepared, rect, frame, {}, buffer);
    raster::write_rect_f32(surface, rect, buffer);
  }
  raster::prune_default_tiles(surface);
  return surface;
}

geom::IntRect mask_clip_rect(const doc::Layer &layer, const geom::IntRect &rect) {
  if (const auto *fill = std::get_if<doc::FillContent>(&layer.content)) {
    const auto *gradient = std::get_if<doc::GradientFill>(&fill->fill);
    if (gradient && !gradient->align)
      return rect;
  }
  geom::IntRect out = rect;
  if (layer.mask && layer.mask->enabled) {
    const std::vector<float> def = raster::default_pixel_f32(layer.mask->surface);
    if (!def.empty() && def[0] <= 0)
      out = narrowed(out, raster::content_bounds(layer.mask->surface));
  }
  const auto &vm = layer.vector_mask;
  if (vm && vm->enabled && !vm->path.inverted) {
    if (const auto b = doc::path_bounds(vm->path))
      out = narrowed(out, {saturate_i32(std::floor(b->x0)), saturate_i32(std::floor(b->y0)),
                           saturate_i32(std::ceil(b->x1)), saturate_i32(std::ceil(b->y1))});
  }
  return out;
}

} // namespace compose
