#include "compose/layer_stack.hpp"

#include "compose/composite_color.hpp"
#include "compose/layer_contribution.hpp"
#include "compose/layer_pixels.hpp"
#include "compose/pixel_ops.hpp"
#include "compose/thread_flags.hpp"

#include "blend_rows.hpp"
#include "clip_runs.hpp"
#include "normal_over.hpp"
#include "psblend_rows.hpp"

#include <algorithm>
#include <cmath>

namespace compose {
namespace {

using color::BlendMode;
using color::ColorMode;

bool is_adjustment(const doc::Layer &layer) {
  return std::holds_alternative<doc::AdjustmentContent>(layer.content);
}

bool any_visible(std::span<const doc::Layer> layers) {
  return std::ranges::any_of(layers, [](const doc::Layer &l) { return l.visible; });
}

bool grey_like(ColorMode mode) {
  return mode == ColorMode::Grayscale || mode == ColorMode::Duotone;
}

// A colour value on the 0..255 slider scale, snapped to a whole number within 0.0001 of one.
float slider_value(float v) noexcept {
  const float s = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f;
  const float r = std::round(s);
  return std::abs(s - r) <= 0.0001f ? r : s;
}

float ramp(const doc::BlendRange &range, float v) noexcept {
  float k = 1;
  const float b0 = range.black.first, b1 = range.black.second;
  if (b1 > b0)
    k *= std::clamp((v - b0) / (b1 - b0), 0.0f, 1.0f);
  else
    k *= v >= b0 ? 1.0f : 0.0f;
  const float w0 = range.white.first, w1 = range.white.second;
  if (w1 > w0)
    k *= std::clamp((w1 - v) / (w1 - w0), 0.0f, 1.0f);
  else
    k *= v <= w1 ? 1.0f : 0.0f;
  return k;
}

doc::BlendIfChannel entry_at(const doc::BlendIf &blend_if, std::size_t i) {
  return i < blend_if.ranges.size() ? blend_if.ranges[i] : doc::BlendIfChannel{};
}

// The weight of one side (this layer's or the underlying pixel) of the blend-if ranges.
float side_weight(const Pixel &p, const doc::BlendRange *ranges, bool rgb) noexcept {
  if (!(p[3] > 0))
    return 1;
  const float r = slider_value(p[0]);
  if (!rgb)
    return ramp(ranges[0], r) * ramp(ranges[1], r);
  const float g = slider_value(p[1]), b = slider_value(p[2]);
  const float grey = 0.299f * r + 0.587f * g + 0.114f * b;
  return ramp(ranges[0], grey) * ramp(ranges[1], r) * ramp(ranges[2], g) * ramp(ranges[3], b);
}

void round_to_precision(RgbaImage &tile, color::SampleFormat sample) {
  const float levels = sample == color::SampleFormat::U8 ? 255.0f : 32768.0f;
  for (Pixel &p : tile.pixels)
    for (float &v : p)
      v = std::floor(v * levels + 0.5f) / levels;
}

RgbaImage transparent_like(const RgbaImage &tile) { return new_rgba_image(tile.rect); }

// The backdrop a base's knockout reveals (step 3a of the list walk).
std::optional<RgbaImage> knockout_backdrop(const doc::Layer &layer, const RgbaImage &tile,
                                           const std::optional<RgbaImage> &group_backdrop,
                                           CompositeContext &context, bool isolated) {
  switch (layer.advanced.knockout) {
  case doc::Knockout::None:
    return std::nullopt;
  case doc::Knockout::Shallow:
    if (group_backdrop)
      return group_backdrop;
    [[fallthrough]];
  case doc::Knockout::Deep:
    break;
  }
  return isolated ? transparent_like(tile) : knockout_background(context, tile.rect);
}

// Steps 2 to 7 of a base: the layer (with the clipped layers blending inside it) as one unit,
// with knockout, channel exclusion and blend-if around it.
void composite_alone(const doc::Layer &layer, std::span<const doc::Layer> clipped, RgbaImage &tile,
                     CompositeContext &context, const RgbaImage *backdrop, bool isolated) {
  const ChannelBlendIf options(layer, tile, context);
  bool done = false;
  if (backdrop && backdrop->rect == tile.rect) {
    const std::vector<float> c = knockout_coverage(layer, tile.rect, context);
    if (c.size() == tile.pixels.size()) {
      const RgbaImage original = tile;
      for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] > 0)
          tile.pixels[i] =
              mix_premultiplied(tile.pixels[i], backdrop->pixels[i], std::min(c[i], 1.0f));
      const float opacity = unit_weight(layer.opacity);
      std::optional<RgbaImage> knocked;
      if (opacity < 1)
        knocked = tile;
      render_layer_unit(layer, clipped, tile, context, isolated);
      if (knocked)
        restore_knockout_opacity(tile, original, *knocked, c, opacity);
      done = true;
    }
  }
  if (!done)
    render_layer_unit(layer, clipped, tile, context, isolated);
  options.finish(layer, tile, context);
}

} // namespace

float unit_weight(float value) noexcept {
  return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

ChannelBlendIf::ChannelBlendIf(const doc::Layer &layer, const RgbaImage &tile,
                               const CompositeContext &context) {
  const std::uint32_t bits = layer.excluded_channels;
  if (grey_like(context.mode)) {
    const float w = (bits & 1) ? 0.0f : 1.0f;
    weights_ = {w, w, w};
  } else if (context.mode == ColorMode::Rgb) {
    for (int k = 0; k < 3; ++k)
      weights_[k] = (bits >> k) & 1 ? 0.0f : 1.0f;
  }
  excluded_ = std::ranges::any_of(weights_, [](float w) { return w == 0; });
  blend_if_ = (grey_like(context.mode) || context.mode == ColorMode::Rgb) &&
              !doc::blend_if_is_default(layer.blend_if);
  if (excluded_ || blend_if_)
    before_ = tile;
}

void ChannelBlendIf::finish(const doc::Layer &layer, RgbaImage &tile,
                            CompositeContext &context) const {
  if (!before_)
    return;
  if (excluded_) {
    const std::size_t n = std::min(tile.pixels.size(), before_->pixels.size());
    for (std::size_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        const float b = before_->pixels[i][k];
        tile.pixels[i][k] = b + (tile.pixels[i][k] - b) * weights_[k];
      }
  }
  if (blend_if_)
    apply_blend_if(layer, *before_, tile, context);
}

void restore_knockout_opacity(RgbaImage &tile, const RgbaImage &original, const RgbaImage &knocked,
                              std::span<const float> coverage, float opacity) noexcept {
  const float u = 1 - unit_weight(opacity);
  const std::size_t n = std::min(
      {tile.pixels.size(), original.pixels.size(), knocked.pixels.size(), coverage.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (!(coverage[i] > 0))
      continue;
    Pixel &t = tile.pixels[i];
    const Pixel &p = original.pixels[i];
    const Pixel &q = knocked.pixels[i];
    const float a = std::clamp(t[3] + u * (p[3] - q[3]), 0.0f, 1.0f);
    if (!(a > 0)) {
      t = {0, 0, 0, 0};
      continue;
    }
    for (int k = 0; k < 3; ++k)
      t[k] = std::clamp((t[3] * t[k] + u * (p[3] * p[k] - q[3] * q[k])) / a, 0.0f, 1.0f);
    t[3] = a;
  }
}

void composite_layers(std::span<const doc::Layer> layers, RgbaImage &tile,
                      CompositeContext &context, bool top_level, bool isolated) {
  std::optional<RgbaImage> group_backdrop;
  if (!top_level && std::ranges::any_of(layers, [](const doc::Layer &l) {
        return l.visible && !l.clipped && l.advanced.knockout == doc::Knockout::Shallow;
      }))
    group_backdrop = tile;
  std::size_t i = 0;
  while (i < layers.size()) {
    const doc::Layer &base = layers[i];
    const std::size_t end = detail::clip_run_end(layers, i);
    if (base.visible) {
      const auto clipped = layers.subspan(i + 1, end - i - 1);
      const std::optional<RgbaImage> backdrop =
          knockout_backdrop(base, tile, group_backdrop, context, isolated);
      composite_layer_with_clips(base, clipped, tile, context, backdrop ? &*backdrop : nullptr,
                                 top_level, isolated);
      if (is_adjustment(base) && context.sample != color::SampleFormat::F32)
        round_to_precision(tile, context.sample);
    }
    i = end;
  }
}

void composite_layer_with_clips(const doc::Layer &base, std::span<const doc::Layer> clipped,
                                RgbaImage &tile, CompositeContext &context,
                                const RgbaImage *backdrop, bool, bool isolated) {
  if (is_adjustment(base) || base.advanced.blendClipped || !any_visible(clipped)) {
    composite_alone(base, clipped, tile, context, backdrop, isolated);
    return;
  }
  std::optional<RgbaImage> group_backdrop;
  if (std::ranges::any_of(clipped, [](const doc::Layer &l) {
        return l.visible && l.advanced.knockout == doc::Knockout::Shallow;
      }))
    group_backdrop = tile;
  composite_alone(base, {}, tile, context, backdrop, isolated);
  const float d = unit_weight(base.opacity);
  std::vector<float> k(tile.pixels.size(), d);
  if (const auto own = layer_pixels(base, tile.rect, context))
    for (std::size_t i = 0; i < k.size() && i < own->pixels.size(); ++i)
      k[i] = d * own->pixels[i][3];
  for (const doc::Layer &layer : clipped) {
    if (!layer.visible)
      continue;
    const RgbaImage before = tile;
    const std::optional<RgbaImage> bd =
        knockout_backdrop(layer, tile, group_backdrop, context, isolated);
    composite_alone(layer, {}, tile, context, bd ? &*bd : nullptr, isolated);
    for (std::size_t i = 0; i < k.size(); ++i)
      if (k[i] < 1)
        tile.pixels[i] = mix_premultiplied(before.pixels[i], tile.pixels[i], std::max(k[i], 0.0f));
  }
}

void apply_blend_if(const doc::Layer &layer, const RgbaImage &before, RgbaImage &tile,
                    CompositeContext &context) {
  const bool rgb = context.mode == ColorMode::Rgb;
  std::array<doc::BlendRange, 4> mine{}, under{};
  for (std::size_t e = 0; e < 4; ++e) {
    const doc::BlendIfChannel entry = entry_at(layer.blend_if, e);
    mine[e] = entry.this_layer;
    under[e] = entry.underlying;
  }
  std::optional<RgbaImage> own;
  if (!is_adjustment(layer))
    own = layer_pixels(layer, tile.rect, context);
  const RgbaImage &self = own ? *own : tile;
  const std::size_t n = std::min({tile.pixels.size(), before.pixels.size(), self.pixels.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const float k = side_weight(self.pixels[i], mine.data(), rgb) *
                    side_weight(before.pixels[i], under.data(), rgb);
    if (k < 1)
      tile.pixels[i] = mix_premultiplied(before.pixels[i], tile.pixels[i], k);
  }
}

namespace {

// Dissolve over one row run starting at document column x of row y.
void dissolve_row(std::span<Pixel> tile, std::span<const Pixel> source, float opacity,
                  std::int32_t x, std::int32_t y) noexcept {
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Pixel &s = source[i];
    if (!(s[3] > 0))
      continue;
    const auto px = static_cast<std::int32_t>(x + static_cast<std::int64_t>(i));
    Pixel d = s;
    d[3] = dissolve_noise(px, y) < s[3] * opacity ? 1.0f : 0.0f;
    tile[i] = psblend::composite(BlendMode::Normal, tile[i], d, 1);
  }
}

} // namespace

namespace detail {

void blend_row(std::span<Pixel> tile, std::span<const Pixel> source, BlendMode mode, float opacity,
               float gamma, std::int32_t x, std::int32_t y) {
  const std::size_t n = std::min(tile.size(), source.size());
  tile = tile.first(n);
  source = source.first(n);
  if (mode == BlendMode::Normal && gamma == 1 && !thread_flags().lab_document) {
    normal_over(tile.data(), source.data(), n, opacity);
    return;
  }
  if (mode == BlendMode::Dissolve) {
    dissolve_row(tile, source, opacity, x, y);
    return;
  }
  if (gamma == 1) {
    psblend::composite_run(mode, tile.data(), source.data(), n, opacity);
    return;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (source[i][3] > 0)
      tile[i] = psblend::composite_gamma(mode, tile[i], source[i], opacity, gamma);
}

} // namespace detail

void blend_into(RgbaImage &tile, std::span<const Pixel> source, BlendMode mode, float opacity,
                float gamma) {
  const std::size_t n = std::min(tile.pixels.size(), source.size());
  const std::span<Pixel> pixels = std::span<Pixel>(tile.pixels).first(n);
  if (mode != BlendMode::Dissolve) {
    detail::blend_row(pixels, source.first(n), mode, opacity, gamma, tile.rect.x0, tile.rect.y0);
    return;
  }
  // Dissolve reads each pixel's document position, so it goes row by row.
  const std::size_t w = std::max<std::size_t>(tile.width(), 1);
  for (std::size_t begin = 0; begin < n; begin += w) {
    const std::size_t count = std::min(w, n - begin);
    const auto y = static_cast<std::int32_t>(tile.rect.y0 + static_cast<std::int64_t>(begin / w));
    detail::blend_row(pixels.subspan(begin, count), source.subspan(begin, count), mode, opacity,
                      gamma, tile.rect.x0, y);
  }
}

RgbaImage knockout_background(CompositeContext &context, const geom::IntRect &rect) {
  const doc::Document *document = context.document;
  if (!document)
    return new_rgba_image(rect);
  RgbaImage image = document->mode == ColorMode::Multichannel ? render_channel_inks(*document, rect)
                                                              : new_rgba_image(rect);
  if (!document->layers.empty()) {
    const doc::Layer &bottom = document->layers.front();
    if (bottom.visible && bottom.locks.transparency && bottom.locks.position && !bottom.clipped &&
        std::holds_alternative<doc::RasterContent>(bottom.content))
      composite_layer_with_clips(bottom, {}, image, context, nullptr, true, false);
  }
  return image;
}

std::vector<float> knockout_coverage(const doc::Layer &layer, const geom::IntRect &rect,
                                     CompositeContext &context) {
  if (layer.advanced.transparencyShapes)
    if (const auto own = layer_pixels(layer, rect, context)) {
      std::vector<float> c(own->pixels.size());
      for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = own->pixels[i][3];
      return c;
    }
  if (auto coverage = layer_coverage(layer, rect, context))
    return std::move(*coverage);
  return std::vector<float>(static_cast<std::size_t>(rect.width() * rect.height()), 1.0f);
}

} // namespace compose
