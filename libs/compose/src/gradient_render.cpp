#include "compose/gradient_render.hpp"

#include "gradient_render_eval.hpp"

#include "color/mode_conversion.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace compose {

namespace {

constexpr double kFrameMin = 1e-6;

struct FrameSize {
  float w, h;
};

FrameSize frame_size(const geom::IntRect &frame) noexcept {
  const auto side = [](std::int32_t a, std::int32_t b) {
    return b > a ? static_cast<float>(std::int64_t{b} - a) : 1.0f;
  };
  return {side(frame.x0, frame.x1), side(frame.y0, frame.y1)};
}

// IEEE total order: -0 before +0, NaN by sign at the ends.
bool total_less(float a, float b) noexcept {
  auto key = [](float v) {
    const auto u = std::bit_cast<std::int32_t>(v);
    return u < 0 ? static_cast<std::int32_t>(u ^ 0x7FFFFFFF) : u;
  };
  return key(a) < key(b);
}

template <class List, class Loc> void sort_stops(List &list, Loc loc) {
  std::stable_sort(list.begin(), list.end(),
                   [&](const auto &a, const auto &b) { return total_less(loc(a), loc(b)); });
}

PreparedGradient prepare(const doc::GradientFill &g, bool cmyk) {
  PreparedGradient p;
  p.channels = cmyk ? 4 : 3;
  for (const doc::ColorStop &s : g.stops) {
    PreparedGradient::ColorEntry e{s.position, {}, s.color.alpha};
    if (cmyk) {
      const color::Color c = color::convert_color_mode(s.color, color::ColorMode::Cmyk);
      e.values = c.c;
    } else {
      const color::Rgb rgb = color::to_display_rgb(s.color);
      e.values = {rgb[0], rgb[1], rgb[2], 0};
    }
    p.colors.push_back(e);
  }
  sort_stops(p.colors, [](const auto &e) { return e.location; });
  p.opacities = g.opacity_stops;
  sort_stops(p.opacities, [](const auto &e) { return e.position; });
  p.midpoints = g.midpoints;
  return p;
}

// Values (then alpha) of the prepared gradient at t, written to out[0..channels].
void colour_at(const PreparedGradient &p, float t, float *out) noexcept {
  const std::size_t n = p.channels;
  const auto &c = p.colors;
  if (c.empty()) {
    std::fill(out, out + n + 1, 0.0f);
    return;
  }
  const PreparedGradient::ColorEntry *lo = &c.front(), *hi = lo;
  float f = 0;
  if (t > c.front().location) {
    lo = hi = &c.back();
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
      if (t <= c[i + 1].location) {
        lo = &c[i];
        hi = &c[i + 1];
        const float span = hi->location - lo->location;
        f = span > 0 ? (t - lo->location) / span : 0.0f;
        f = gradient_midpoint(f, i < p.midpoints.size() ? p.midpoints[i] : 0.5f).first;
        break;
      }
    }
  }
  for (std::size_t k = 0; k < n; ++k)
    out[k] = lo->values[k] + (hi->values[k] - lo->values[k]) * f;
  out[n] = lo->alpha + (hi->alpha - lo->alpha) * f;
}

float opacity_at(const std::vector<doc::OpacityStop> &o, float t) noexcept {
  if (o.empty())
    return 1;
  if (t <= o.front().position)
    return o.front().opacity;
  for (std::size_t i = 0; i + 1 < o.size(); ++i)
    if (t <= o[i + 1].position) {
      const float span = o[i + 1].position - o[i].position;
      const float f = span > 0 ? (t - o[i].position) / span : 0.0f;
      return o[i].opacity + (o[i + 1].opacity - o[i].opacity) * f;
    }
  return o.back().opacity;
}

float dither_noise(std::int64_t x, std::int64_t y) noexcept {
  const std::uint32_t h0 =
      static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
  const std::uint32_t h1 = h0 ^ (h0 >> 15);
  const std::uint32_t h = h1 * 0x2C1B3C6Du;
  const std::uint32_t low = (h ^ (h >> 12)) & 0xFFFFu;
  return (static_cast<float>(low) / 65535 - 0.5f) / 255;
}

} // namespace

namespace detail {

// Evaluates the gradient over `rect` into `out` (channels + 1 floats per pixel), rows on the pool.
void evaluate_gradient(const doc::GradientFill &g, const PreparedGradient &p,
                       const geom::IntRect &rect, const geom::IntRect &frame,
                       DitherQuantiser quantiser, std::span<float> out) {
  if (rect.empty())
    return;
  const GradientPlacement snapped =
      gradient_endpoints(g.style, {g.angle, g.scale, g.offset.first, g.offset.second}, frame);
  const std::size_t stride = p.channels + 1;
  const auto w = static_cast<std::size_t>(rect.width());
  const bool quantise =
      quantiser.quantise && std::isfinite(quantiser.levels) && quantiser.levels >= 1;
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(rect.y0, rect.y1, 1, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y) {
      float *row = out.data() + static_cast<std::size_t>(y - rect.y0) * w * stride;
      for (std::size_t i = 0; i < w; ++i) {
        const std::int64_t x = rect.x0 + static_cast<std::int64_t>(i);
        const float t = effects::gradient_t(
            g.style, snapped.angle, snapped.scale, g.reverse, snapped.offset_x, snapped.offset_y,
            frame, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        float *px = row + i * stride;
        colour_at(p, t, px);
        px[p.channels] *= opacity_at(p.opacities, t);
        if (!g.dither)
          continue;
        const float n = dither_noise(x, y);
        for (std::size_t k = 0; k < p.channels; ++k) {
          float v = std::clamp(px[k] + n, 0.0f, 1.0f);
          if (quantise)
            v = std::floor(v * quantiser.levels + 0.5f) / quantiser.levels;
          px[k] = v;
        }
      }
    }
  });
}

} // namespace detail

std::optional<PreparedGradient> gradient_lut(const doc::Fill &fill) {
  const auto *g = std::get_if<doc::GradientFill>(&fill);
  if (!g)
    return std::nullopt;
  return prepare(*g, false);
}

std::optional<PreparedGradient> gradient_lut_cmyk(const doc::GradientFill &gradient) {
  return prepare(gradient, true);
}

std::pair<float, float> gradient_midpoint(float f, float midpoint) noexcept {
  const float m = std::isnan(midpoint) ? 0.5f : std::clamp(midpoint, 0.05f, 0.95f);
  if (std::fabs(m - 0.5f) < 1e-6f)
    return {f, m};
  if (f <= m)
    return {f * 0.5f / m, m};
  return {(f - m) * 0.5f / (1 - m) + 0.5f, m};
}

namespace {

float reference_chord(float w, float h, float c, float s) noexcept {
  const float second = h / std::max(std::fabs(s), static_cast<float>(kFrameMin));
  const float first = w / std::max(std::fabs(c), static_cast<float>(kFrameMin));
  return std::max(std::isnan(second) ? first : std::min(first, second), 1.0f);
}

float half_diagonal(float w, float h, float c, float s) noexcept {
  return std::max(std::sqrt((c * w) * (c * w) + (s * h) * (s * h)), 1.0f) / 2;
}

} // namespace

GradientPlacement gradient_from_drag(doc::GradientStyle style, geom::Point start, geom::Point end,
                                     const geom::IntRect &frame, float current_angle) noexcept {
  const auto [w, h] = frame_size(frame);
  const float dx = static_cast<float>(end.x - start.x), dy = static_cast<float>(end.y - start.y);
  const float len = std::sqrt(dx * dx + dy * dy);
  const float angle = len > 0.0001f ? std::atan2(-dy, dx) * 57.29578f : current_angle;
  const float a = angle * 0.017453292f;
  const float c = std::cos(a), s = std::sin(a);
  const float chord = reference_chord(w, h, c, s);
  const float r = style == doc::GradientStyle::Linear      ? chord
                  : style == doc::GradientStyle::Reflected ? chord / 2
                                                           : half_diagonal(w, h, c, s);
  const bool linear = style == doc::GradientStyle::Linear;
  const float cx = static_cast<float>(linear ? (start.x + end.x) / 2 : start.x);
  const float cy = static_cast<float>(linear ? (start.y + end.y) / 2 : start.y);
  return {angle, std::max(len, 0.5f) / r, (cx - static_cast<float>(frame.x0) - w / 2) / w,
          (cy - static_cast<float>(frame.y0) - h / 2) / h};
}

std::array<float, 4> gradient_shape_values(doc::GradientStyle style,
                                           const GradientPlacement &placement,
                                           const geom::IntRect &frame) noexcept {
  const auto [w, h] = frame_size(frame);
  const float a = placement.angle * 0.017453292f;
  const float c = std::cos(a), s = std::sin(a);
  const float cx = static_cast<float>(frame.x0) + w / 2 + placement.offset_x * w;
  const float cy = static_cast<float>(frame.y0) + h / 2 + placement.offset_y * h;
  const float sc = std::max(placement.scale, 0.001f);
  if (style == doc::GradientStyle::Linear) {
    const float half = sc * reference_chord(w, h, c, s) / 2;
    return {cx - half * c, cy + half * s, cx + half * c, cy - half * s};
  }
  const float len = style == doc::GradientStyle::Reflected ? sc * reference_chord(w, h, c, s) / 2
                                                           : sc * half_diagonal(w, h, c, s);
  return {cx, cy, cx + len * c, cy - len * s};
}

std::vector<float> render_gradient_rgba(const doc::Fill &fill, const geom::IntRect &rect,
                                        const geom::IntRect &frame, DitherQuantiser quantiser) {
  const std::size_t count = rect.empty() ? 0
                                         : static_cast<std::size_t>(rect.width()) *
                                               static_cast<std::size_t>(rect.height());
  std::vector<float> out(count * 4, 0.0f);
  const auto prepared = gradient_lut(fill);
  if (!prepared)
    return out;
  detail::evaluate_gradient(std::get<doc::GradientFill>(fill), *prepared, rect, frame, quantiser,
                            out);
  return out;
}

} // namespace compose
