#include "compose/shadow_glow_satin.hpp"

#include "compose/contour.hpp"
#include "compose/distance_field.hpp"
#include "compose/map_ops.hpp"

#include <algorithm>
#include <cmath>

namespace compose::effects {

namespace {

constexpr float kDeg = 0.017453292f;

Map inverted(const Map &shape) {
  Map out = shape;
  for (float &v : out.values)
    v = 1.0f - v;
  return out;
}

void times_shape(Map &map, const Map &shape) {
  const std::size_t n = std::min(map.values.size(), shape.values.size());
  for (std::size_t i = 0; i < n; ++i)
    map.values[i] *= shape.values[i];
}

// Grow by the spread, then blur by the rest of the size: the soft falloff of shadows and glows.
Map spread_and_blur(const Map &source, float size, float spread) {
  Map m = dilate(source, std::round(size * spread));
  const float blur_size = size * (1.0f - spread);
  if (std::isfinite(blur_size))
    blur(m, blur_size);
  return m;
}

Map precise_glow(const Map &shape, const doc::Glow &glow, bool inner) {
  const std::vector<float> d =
      inner ? inner_distance_field(shape, false) : outer_distance_field(shape, false);
  const float solid = glow.spread * glow.size;
  const float soft = std::max(glow.size + 1.0f - solid, 0.001f);
  Map m{std::vector<float>(d.size()), shape.width, shape.height};
  for (std::size_t i = 0; i < d.size(); ++i) {
    const float reach = d[i] + 0.5f;
    m.values[i] =
        reach <= solid ? 1.0f : 0.5f * std::clamp(1.0f - (reach - solid) / soft, 0.0f, 1.0f);
  }
  return m;
}

} // namespace

PixelOffset light_offset(float angle_deg, float distance) noexcept {
  const float a = angle_deg * kDeg;
  return {std::round(-std::cos(a) * distance), std::round(std::sin(a) * distance)};
}

Map shadow_map(const Map &shape, const doc::Shadow &shadow, float light_angle, bool inner,
               Corner corner) {
  const float angle = shadow.use_global_light ? light_angle : shadow.angle;
  const PixelOffset offset = light_offset(angle, shadow.distance);
  const float outside = inner ? 1.0f : 0.0f;
  Map m = (inner ? inverted(shape) : shape).shifted(offset.dx, offset.dy, outside);
  m = spread_and_blur(m, shadow.size, shadow.spread);
  m = apply_contour(std::move(m), shadow.contour);
  apply_noise(m, shadow.noise, corner.x0, corner.y0);
  if (inner)
    times_shape(m, shape);
  return m;
}

Map glow_map(const Map &shape, const doc::Glow &glow, bool inner, Corner corner) {
  Map m = glow.technique == doc::GlowTechnique::Precise
              ? precise_glow(shape, glow, inner)
              : spread_and_blur(inner ? inverted(shape) : shape, glow.size, glow.spread);
  m = apply_lut(std::move(m), glow_contour_lut(glow.contour, glow.range));
  if (inner && glow.source == doc::GlowSource::Center)
    for (float &v : m.values)
      v = 1.0f - v;
  apply_noise(m, glow.noise, corner.x0, corner.y0);
  if (inner)
    times_shape(m, shape);
  return m;
}

Map satin_map(const Map &shape, const doc::Satin &satin) {
  const PixelOffset offset = light_offset(satin.angle, std::max(satin.distance, 1.0f));
  Map a = shape.shifted(offset.dx, offset.dy, 0.0f);
  Map b = shape.shifted(-offset.dx, -offset.dy, 0.0f);
  blur(a, satin.size);
  blur(b, satin.size);
  for (std::size_t i = 0; i < a.values.size(); ++i)
    a.values[i] = std::abs(a.values[i] - b.values[i]);
  if (satin.invert)
    for (float &v : a.values)
      v = 1.0f - v;
  a = apply_lut(std::move(a), satin_contour_lut(satin.contour));
  times_shape(a, shape);
  return a;
}

} // namespace compose::effects
