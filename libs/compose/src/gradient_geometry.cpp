#include "compose/gradient_geometry.hpp"

#include "color/mode_conversion.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

bool snapped_style(doc::GradientStyle style) {
  return style == doc::GradientStyle::Linear || style == doc::GradientStyle::Reflected;
}

double chord(double w, double h, double c, double s) {
  return std::max(std::min(w / std::max(std::abs(c), 1e-6), h / std::max(std::abs(s), 1e-6)), 1.0);
}

// First entry at or beyond t of a list sorted as stored, interpolated with the one before.
template <class Entry, class Get>
void interpolate(const std::vector<Entry> &entries, float t, Get get) {
  if (entries.size() == 1 || t <= entries.front().position) {
    get(entries.front(), entries.front(), 0.0f);
    return;
  }
  for (std::size_t k = 1; k < entries.size(); ++k) {
    if (entries[k].position >= t) {
      const float span = entries[k].position - entries[k - 1].position;
      get(entries[k - 1], entries[k], span > 0 ? (t - entries[k - 1].position) / span : 0.0f);
      return;
    }
  }
  get(entries.back(), entries.back(), 0.0f);
}

} // namespace

GradientPlacement gradient_endpoints(doc::GradientStyle style, const GradientPlacement &in,
                                     const geom::IntRect &frame) noexcept {
  if (!snapped_style(style) || !std::isfinite(in.angle) || !std::isfinite(in.scale) ||
      !std::isfinite(in.offset_x) || !std::isfinite(in.offset_y))
    return in;
  const bool reflected = style == doc::GradientStyle::Reflected;
  const double w = frame.empty() ? 1.0 : static_cast<double>(frame.width());
  const double h = frame.empty() ? 1.0 : static_cast<double>(frame.height());
  const double a = static_cast<double>(in.angle) / kDegreesPerRadian;
  const double c = std::cos(a), s = std::sin(a);
  const double rx = frame.x0 + w * (0.5 + in.offset_x), ry = frame.y0 + h * (0.5 + in.offset_y);
  const double half = chord(w, h, c, s) * std::max(static_cast<double>(in.scale), 0.001) / 2;
  const double ex = std::floor(rx + c * half + 1e-4), ey = std::floor(ry - s * half + 1e-4);
  const double sx = reflected ? rx : std::floor(rx - c * half + 1e-4);
  const double sy = reflected ? ry : std::floor(ry + s * half + 1e-4);
  const double mx = reflected ? rx : (sx + ex) / 2, my = reflected ? ry : (sy + ey) / 2;
  const double d = std::hypot(ex - sx, ey - sy);
  if (d < 0.5)
    return in;
  const double angle = std::atan2(-(ey - sy), ex - sx);
  const double c2 = std::cos(angle), s2 = std::sin(angle);
  return {static_cast<float>(angle * kDegreesPerRadian),
          static_cast<float>((reflected ? 2 * d : d) / chord(w, h, c2, s2)),
          static_cast<float>(in.offset_x + (mx - rx) / w),
          static_cast<float>(in.offset_y + (my - ry) / h)};
}

namespace effects {

float gradient_t(doc::GradientStyle style, float angle, float scale, bool reverse, float offset_x,
                 float offset_y, const geom::IntRect &frame, float x, float y) noexcept {
  const float w =
      frame.x1 > frame.x0 ? static_cast<float>(frame.x1) - static_cast<float>(frame.x0) : 1.0f;
  const float h =
      frame.y1 > frame.y0 ? static_cast<float>(frame.y1) - static_cast<float>(frame.y0) : 1.0f;
  const float cx = static_cast<float>(frame.x0) + w / 2 + offset_x * w;
  const float cy = static_cast<float>(frame.y0) + h / 2 + offset_y * h;
  const float dx = x - cx, dy = y - cy;
  const float a = angle * 0.017453292f;
  const float s = std::sin(a), c = std::cos(a);
  const float along = c * dx - s * dy, across = s * dx + c * dy;
  const float sc = std::max(scale, 0.001f);
  const float length =
      std::max(std::min(w / std::max(std::abs(c), 1e-6f), h / std::max(std::abs(s), 1e-6f)), 1.0f) *
      sc;
  const float half = std::max(std::sqrt((c * w) * (c * w) + (s * h) * (s * h)), 1.0f) * sc / 2;
  float t = 0.0f;
  switch (style) {
  case doc::GradientStyle::Linear:
    t = (along - (c - s) * 0.5f) / length + 0.5f;
    break;
  case doc::GradientStyle::Radial:
    t = std::sqrt(dx * dx + dy * dy) / half;
    break;
  case doc::GradientStyle::Angle:
    t = std::fmod((a - std::atan2(-dy, dx)) / 6.2831855f, 1.0f);
    if (t < 0)
      t += 1.0f;
    break;
  case doc::GradientStyle::Reflected:
    t = std::abs((along - (c - s) * 0.5f) / (length / 2));
    break;
  case doc::GradientStyle::Diamond:
    t = (std::abs(across) + std::abs(along)) / half;
    break;
  }
  t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  return reverse ? 1.0f - t : t;
}

DisplayStops display_stops(const doc::Gradient &gradient) {
  DisplayStops stops;
  for (const doc::ColorStop &s : gradient.stops) {
    const color::Rgb rgb = color::to_display_rgb(s.color);
    stops.colors.push_back({s.position, rgb[0], rgb[1], rgb[2]});
  }
  for (const doc::OpacityStop &s : gradient.opacity_stops)
    stops.opacities.push_back({s.position, s.opacity});
  return stops;
}

std::array<float, 4> sample_stops(const DisplayStops &stops, float t) noexcept {
  std::array<float, 4> out{t, t, t, 1.0f};
  if (!stops.colors.empty())
    interpolate(stops.colors, t, [&](const auto &lo, const auto &hi, float f) {
      out[0] = lo.r + (hi.r - lo.r) * f;
      out[1] = lo.g + (hi.g - lo.g) * f;
      out[2] = lo.b + (hi.b - lo.b) * f;
    });
  if (!stops.opacities.empty())
    interpolate(stops.opacities, t, [&](const auto &lo, const auto &hi, float f) {
      out[3] = lo.opacity + (hi.opacity - lo.opacity) * f;
    });
  return out;
}

} // namespace effects
} // namespace compose
