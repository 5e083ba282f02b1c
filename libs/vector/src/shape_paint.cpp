#include "vector/shape_paint.hpp"

#include "color/mode_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace vector {
namespace {

using Gradient = ShapePaint::Gradient;

constexpr double kDegreesPerRadian = 57.29577951308232;

// The gradient's reach across a box of size (dx, dy) along the angle: to the nearer side.
double reach(double dx, double dy, double cos_a, double sin_a) {
  const double across = dx / std::max(std::abs(cos_a), 1e-6);
  const double down = dy / std::max(std::abs(sin_a), 1e-6);
  return std::isnan(down) ? across : std::min(across, down);
}

struct Box {
  double dx, dy, cx, cy;
};

Box gradient_box(const geom::Rect &b, std::pair<float, float> offset) {
  const double dx = std::max(b.x1 - b.x0, 1.0), dy = std::max(b.y1 - b.y0, 1.0);
  return {dx, dy, b.x0 + 0.5 * dx + offset.first * dx, b.y0 + 0.5 * dy + offset.second * dy};
}

// Moves linear and reflected endpoints onto whole pixels so that the ramp does not shimmer.
void snap_endpoints(Gradient &g) {
  if (g.style != doc::GradientStyle::Linear && g.style != doc::GradientStyle::Reflected)
    return;
  if (!std::isfinite(g.offset.first) || !std::isfinite(g.offset.second) ||
      !std::isfinite(g.angle) || !std::isfinite(g.scale))
    return;
  const double a = g.angle * std::numbers::pi / 180;
  const Box box = gradient_box(g.bounds, g.offset);
  const double half = std::max(reach(box.dx, box.dy, std::cos(a), std::sin(a)), 1.0) *
                      std::max(double(g.scale), 0.001) * 0.5;
  const double hx = half * std::cos(a), hy = -half * std::sin(a);
  const double ex = std::floor(box.cx + hx + 0.0001), ey = std::floor(box.cy + hy + 0.0001);
  const bool reflected = g.style == doc::GradientStyle::Reflected;
  double sx = box.cx, sy = box.cy, mx = box.cx, my = box.cy;
  if (!reflected) {
    sx = std::floor(box.cx - hx + 0.0001);
    sy = std::floor(box.cy - hy + 0.0001);
    mx = (sx + ex) / 2;
    my = (sy + ey) / 2;
  }
  const double vx = ex - sx, vy = ey - sy, len = std::hypot(vx, vy);
  if (!(len >= 0.5))
    return;
  const double a2 = std::atan2(-vy, vx);
  const double l2 = reach(box.dx, box.dy, std::cos(a2), std::sin(a2));
  g.offset = {static_cast<float>(g.offset.first + (mx - box.cx) / box.dx),
              static_cast<float>(g.offset.second + (my - box.cy) / box.dy)};
  g.angle = static_cast<float>(a2 * kDegreesPerRadian);
  g.scale = static_cast<float>((reflected ? 2 * len : len) / std::max(l2, 1.0));
}

ShapePaint::Gradient prepare_gradient(const doc::GradientFill &f, const geom::Rect &path_bounds,
                                      const geom::Rect &render_rect) {
  Gradient g;
  g.bounds = f.align ? path_bounds : render_rect;
  for (const doc::ColorStop &s : f.stops) {
    const color::Rgb rgb = color::to_display_rgb(s.color);
    g.stops.push_back({s.position, rgb[0], rgb[1], rgb[2], s.color.alpha});
  }
  std::stable_sort(g.stops.begin(), g.stops.end(),
                   [](const auto &a, const auto &b) { return a.location < b.location; });
  for (const doc::OpacityStop &s : f.opacity_stops)
    g.opacity_stops.push_back({s.position, s.opacity});
  std::stable_sort(g.opacity_stops.begin(), g.opacity_stops.end(),
                   [](const auto &a, const auto &b) { return a.location < b.location; });
  g.midpoints = f.midpoints;
  g.angle = f.angle;
  g.scale = f.scale;
  g.offset = f.offset;
  g.reverse = f.reverse;
  g.dither = f.dither;
  g.style = f.style;
  snap_endpoints(g);
  return g;
}

// The ramp position of a document point, 0..1.
double ramp_position(const Gradient &g, double x, double y) {
  const double a = g.angle * std::numbers::pi / 180, s = std::sin(a), c = std::cos(a);
  const Box box = gradient_box(g.bounds, g.offset);
  const double lx = x - box.cx, ly = y - box.cy;
  const double along = c * lx - s * ly;
  const double t_lin = along - 0.5 * (c - s);
  const double scale = std::max(double(g.scale), 0.001);
  const double lg =
      std::max(std::min(box.dx / std::max(std::abs(c), 1e-6), box.dy / std::max(std::abs(s), 1e-6)),
               1.0) *
      scale;
  const double r =
      std::max(std::sqrt((c * box.dx) * (c * box.dx) + (s * box.dy) * (s * box.dy)), 1.0) * scale *
      0.5;
  double u = 0;
  switch (g.style) {
  case doc::GradientStyle::Linear:
    u = t_lin / lg + 0.5;
    break;
  case doc::GradientStyle::Radial:
    u = std::hypot(lx, ly) / r;
    break;
  case doc::GradientStyle::Angle:
    u = std::fmod((a - std::atan2(-ly, lx)) / (2 * std::numbers::pi), 1.0);
    if (u < 0)
      u += 1;
    break;
  case doc::GradientStyle::Reflected:
    u = std::abs(t_lin / (0.5 * lg));
    break;
  case doc::GradientStyle::Diamond:
    u = (std::abs(s * lx + c * ly) + std::abs(along)) / r;
    break;
  }
  u = std::clamp(u, 0.0, 1.0);
  return g.reverse ? 1 - u : u;
}

Rgba ramp_colour(const Gradient &g, float u) {
  const auto &st = g.stops;
  if (st.empty())
    return {0, 0, 0, 0};
  if (u <= st.front().location)
    return {st.front().r, st.front().g, st.front().b, st.front().a};
  for (std::size_t i = 1; i < st.size(); ++i) {
    if (!(u <= st[i].location))
      continue;
    const auto &lo = st[i - 1], &hi = st[i];
    float f = hi.location > lo.location ? (u - lo.location) / (hi.location - lo.location) : 0;
    const float m =
        std::clamp(i - 1 < g.midpoints.size() ? g.midpoints[i - 1] : 0.5f, 0.05f, 0.95f);
    if (!(std::abs(m - 0.5f) < 1e-6f))
      f = f <= m ? f * 0.5f / m : (f - m) * 0.5f / (1 - m) + 0.5f;
    return {lo.r + (hi.r - lo.r) * f, lo.g + (hi.g - lo.g) * f, lo.b + (hi.b - lo.b) * f,
            lo.a + (hi.a - lo.a) * f};
  }
  return {st.back().r, st.back().g, st.back().b, st.back().a};
}

float ramp_opacity(const Gradient &g, float u) {
  const auto &st = g.opacity_stops;
  if (st.empty())
    return 1;
  if (u <= st.front().location)
    return st.front().opacity;
  for (std::size_t i = 1; i < st.size(); ++i) {
    if (!(u <= st[i].location))
      continue;
    const auto &lo = st[i - 1], &hi = st[i];
    const float f = hi.location > lo.location ? (u - lo.location) / (hi.location - lo.location) : 0;
    return lo.opacity + (hi.opacity - lo.opacity) * f;
  }
  return st.back().opacity;
}

std::int32_t saturating_i32(double v) {
  if (std::isnan(v))
    return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Noise of at most half a level of 1/255 either way, the same for the same pixel.
float dither_noise(double x, double y) {
  const auto xi = static_cast<std::uint32_t>(saturating_i32(std::floor(x)));
  const auto yi = static_cast<std::uint32_t>(saturating_i32(std::floor(y)));
  std::uint32_t k = (xi * 0x9E3779B1u) ^ (yi * 0x85EBCA77u);
  k ^= k >> 15;
  k *= 0x2C1B3C6Du;
  k ^= k >> 12;
  return (static_cast<float>(k & 0xFFFF) / 65535.0f - 0.5f) / 255.0f;
}

Rgba sample_gradient(const Gradient &g, double x, double y) {
  const auto u = static_cast<float>(ramp_position(g, x, y));
  Rgba out = ramp_colour(g, u);
  out[3] *= ramp_opacity(g, u);
  if (g.dither) {
    const float n = dither_noise(x, y);
    for (int i = 0; i < 3; ++i)
      out[i] = std::clamp(out[i] + n, 0.0f, 1.0f);
  }
  return out;
}

} // namespace

ShapePaint prepare_paint(const doc::Fill &fill, const geom::Rect &path_bounds,
                         const geom::Rect &render_rect) {
  if (const auto *solid = std::get_if<doc::SolidFill>(&fill)) {
    const color::Rgb rgb = color::to_display_rgb(solid->color);
    return {ShapePaint::Solid{{rgb[0], rgb[1], rgb[2], solid->color.alpha}}};
  }
  if (const auto *gradient = std::get_if<doc::GradientFill>(&fill))
    return {prepare_gradient(*gradient, path_bounds, render_rect)};
  return {ShapePaint::None{}};
}

Rgba sample_paint(const ShapePaint &paint, double x, double y) {
  if (const auto *solid = std::get_if<ShapePaint::Solid>(&paint.kind))
    return solid->rgba;
  if (const auto *gradient = std::get_if<ShapePaint::Gradient>(&paint.kind))
    return sample_gradient(*gradient, x, y);
  return {0, 0, 0, 0};
}

} // namespace vector
