/*
 * Turns one stroke sample into one or more dabs, varied by pen controls and by repeatable
 * randomness. The number of dabs and the pen-controlled size are settled once per sample; shape,
 * scatter, transfer and colour are then worked out for each dab. Random values are hashed from a
 * counter, a property constant and the brush seed, so the same samples in the same order give the
 * same dabs. The dynamics state carries the dab counter and the shared stroke colour, and must be
 * passed on from sample to sample.
 */
#include "paint/dab_dynamics.hpp"

#include "paint/curve_eval.hpp"
#include "paint/splitmix.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace paint {
namespace {

// One distinct constant per property keeps the draws of a single dab apart although they share its
// counter. Changing one alters how existing seeds paint.
constexpr std::uint64_t kCountJitter = 0x65C95D3979EC6EB8ULL;
constexpr std::uint64_t kSizeJitter = 0x8CB92BA72F3D8DD7ULL;
constexpr std::uint64_t kAngleJitter = 0x1972574E5E7B1BAEULL;
constexpr std::uint64_t kRoundnessJitter = 0xA62B82F58DB8A985ULL;
constexpr std::uint64_t kFlipXJitter = 0x32E4AE9CBCF6375CULL;
constexpr std::uint64_t kFlipYJitter = 0xBF9DDA43EC33C533ULL;
constexpr std::uint64_t kScatter = 0x4C5705EB1B71530AULL;
constexpr std::uint64_t kScatterY = 0xD91031924AAEE0E1ULL;
constexpr std::uint64_t kOpacityJitter = 0xF28288E0A929FC8FULL;
constexpr std::uint64_t kFlowJitter = 0x7F3BB487D8678A66ULL;
constexpr std::uint64_t kWetnessJitter = 0x71BE3D68819186F5ULL;
constexpr std::uint64_t kMixJitter = 0xFE77690FB0CF14CCULL;
constexpr std::uint64_t kFgBgJitter = 0x0BF4E02F07A5183DULL;
constexpr std::uint64_t kHueJitter = 0x98AE0BD636E2A614ULL;
constexpr std::uint64_t kSaturationJitter = 0x2567377D662033EBULL;
constexpr std::uint64_t kBrightnessJitter = 0xB2206324955DC1C2ULL;
constexpr std::uint32_t kMaxDabsPerSample = 16;
constexpr float kDegrees = std::numbers::pi_v<float> / 180;

float signed_random(std::uint64_t counter, std::uint64_t property, std::uint64_t seed) noexcept {
  return 2 * unit_random(counter, property, seed) - 1;
}

bool varies(const Dynamic &d) noexcept { return d.jitter > 0 || d.control != DynamicControl::Off; }

// (1 − j u)(m + (1 − m) v), at least m; 1 when the property does not vary.
float controlled_factor(const Dynamic &d, const StrokeSample &sample, std::uint64_t property,
                        std::uint64_t counter, std::uint64_t seed) noexcept {
  if (!varies(d))
    return 1;
  const float m = std::clamp(d.minimum, 0.0f, 1.0f);
  const float j = std::clamp(d.jitter, 0.0f, 1.0f);
  // With jitter 0.5, a draw of 0.4, minimum 0.2 and control 0.5 this is 0.8 × 0.6 = 0.48.
  const float f =
      (1 - j * unit_random(counter, property, seed)) * (m + (1 - m) * control_value(d, sample));
  // Jitter scales the value after the minimum is mixed in, so it can drop below it: at control 0,
  // halving 0.2 gives 0.1, which is raised back to 0.2.
  return std::isnan(m) ? f : std::max(f, m);
}

float tilt_of(const StrokePoint &p) noexcept { return std::hypot(p.tilt_x, p.tilt_y); }

// Gives an angle in degrees to add to the brush angle, without the response curve that
// control_value applies.
float angle_control(const Dynamic &d, const StrokeSample &s) noexcept {
  const StrokePoint &p = s.point;
  switch (d.control) {
  case DynamicControl::Off:
    return 0;
  case DynamicControl::Fade: {
    const float f = static_cast<float>(d.fade_steps == 0 ? 1 : d.fade_steps);
    // The angle grows with the sample index and stays at a full turn after the last step: index 5
    // of 20 gives 90.
    return std::min(static_cast<float>(s.index) / f, 1.0f) * 360;
  }
  case DynamicControl::PenPressure:
    return std::clamp(p.pressure, 0.0f, 1.0f) * 360;
  case DynamicControl::PenTilt:
    // y is negated because angles count counter-clockwise with y up; an upright pen has no tilt
    // direction and gives 0.
    return p.tilt_x == 0 && p.tilt_y == 0 ? 0 : std::atan2(-p.tilt_y, p.tilt_x) / kDegrees;
  case DynamicControl::StylusWheel:
    return std::clamp(p.wheel, 0.0f, 1.0f) * 360;
  case DynamicControl::Rotation:
    return p.rotation;
  case DynamicControl::InitialDirection:
    return s.initial_direction / kDegrees;
  case DynamicControl::Direction:
    return s.direction / kDegrees;
  }
  return 0;
}

std::array<float, 3> hsv_to_rgb(float h, float s, float v) noexcept {
  const float h6 = h * 6;
  // A hue of exactly 1 would be sector 6. Capped at 5 with f = 1 it gives q = p, the same red as
  // hue 0.
  const int sector = std::min(static_cast<int>(std::floor(h6)), 5);
  const float f = h6 - static_cast<float>(sector);
  const float p = v * (1 - s);
  const float q = v * (1 - s * f);
  const float t = v * (1 - s * (1 - f));
  switch (sector) {
  case 0:
    return {v, t, p};
  case 1:
    return {q, v, p};
  case 2:
    return {p, v, t};
  case 3:
    return {p, q, v};
  case 4:
    return {t, p, v};
  default:
    return {v, p, q};
  }
}

// Angles here are in degrees except tilt_direction, which is in radians; size is a diameter.
// dab_shape fills the first five members by position, so their order matters.
struct Shape {
  float angle;
  float roundness;
  bool flip_x, flip_y;
  float size;
  float tilt_direction = 0;
  float projection = 1;
};

Shape dab_shape(const BrushSettings &b, const StrokeSample &s, float g, std::uint64_t k) {
  Shape out{b.angle, std::clamp(b.roundness, 0.01f, 1.0f), b.flip_x, b.flip_y, g};
  const ShapeDynamics &sd = b.shape_dynamics;
  if (!sd.enabled)
    return out;
  const float m = std::clamp(sd.size.minimum, 0.0f, 1.0f);
  // Size jitter only shrinks, and the minimum is a share of g: jitter 1, a draw of 0.9 and minimum
  // 0.25 give 0.25 g, not 0.1 g.
  if (sd.size.jitter > 0)
    out.size =
        std::max(m, 1 - unit_random(k, kSizeJitter, b.seed) * std::min(sd.size.jitter, 1.0f)) * g;
  // Swings to both sides: jitter 0.25 with a signed draw of 0.5 turns the dab by 22.5 degrees.
  const float jitter =
      std::clamp(sd.angle.jitter, 0.0f, 1.0f) * signed_random(k, kAngleJitter, b.seed) * 180;
  out.roundness *= controlled_factor(sd.roundness, s, kRoundnessJitter, k, b.seed);
  // A flip toggles the brush's own setting, so a brush that is already flipped is turned back
  // about half the time.
  if (sd.flip_x_jitter && unit_random(k, kFlipXJitter, b.seed) < 0.5f)
    out.flip_x = !out.flip_x;
  if (sd.flip_y_jitter && unit_random(k, kFlipYJitter, b.seed) < 0.5f)
    out.flip_y = !out.flip_y;
  out.angle += angle_control(sd.angle, s) + jitter;
  out.roundness = std::clamp(out.roundness, 0.01f, 1.0f);
  const float t = std::clamp(tilt_of(s.point), 0.0f, 90.0f);
  // Leaning the pen flattens the dab: tilt 45 at scale 1 multiplies roundness by 1 - 0.5 × 45 / 90
  // = 0.75. Scale 2 at 90 degrees would reach 0, hence the clamp.
  if (sd.size.control == DynamicControl::PenTilt && sd.tilt_scale > 0)
    out.roundness = std::clamp(out.roundness * (1 - std::min(sd.tilt_scale, 2.0f) * 0.5f * t / 90),
                               0.01f, 1.0f);
  if (sd.brush_projection) {
    out.angle += s.point.rotation;
    if (t > 0) {
      out.tilt_direction = std::atan2(-s.point.tilt_y, s.point.tilt_x);
      // A tilt of 60 degrees squashes to 0.5; the floor keeps a nearly flat pen from shrinking the
      // dab to nothing.
      out.projection = std::max(std::cos(t * kDegrees), 0.05f);
    }
  }
  return out;
}

std::uint32_t dab_count(const BrushSettings &b, const StrokeSample &s) {
  if (!b.scattering.enabled)
    return 1;
  std::uint32_t n = std::min(b.scattering.count, kMaxDabsPerSample);
  n = n == 0 ? 1 : n;
  if (varies(b.scattering.count_jitter)) {
    // Drawn by sample index, since dab counters are handed out only once the count is known. Count
    // 4 with factor 0.6 gives 2.4, rounded to 2.
    const float f = controlled_factor(b.scattering.count_jitter, s, kCountJitter, s.index, b.seed);
    const float rounded = std::round(static_cast<float>(n) * f);
    // The comparison also sends NaN to 0, so it is never converted; the last line then makes the
    // count 1.
    n = rounded > 0 ? static_cast<std::uint32_t>(std::min(rounded, 16.0f)) : 0;
  }
  n = std::min(n, kMaxDabsPerSample);
  return n == 0 ? 1 : n;
}

float size_factor(const BrushSettings &b, const StrokeSample &s) {
  const ShapeDynamics &sd = b.shape_dynamics;
  // A size control in the shape dynamics replaces the plain pressure setting instead of
  // multiplying with it. Size jitter comes later, per dab, in dab_shape.
  if (sd.enabled && sd.size.control != DynamicControl::Off) {
    const float m = std::clamp(sd.size.minimum, 0.0f, 1.0f);
    return m + (1 - m) * control_value(sd.size, s);
  }
  return b.pressure_size ? std::clamp(s.point.pressure, 0.0f, 1.0f) : 1.0f;
}

Rgba dab_color(const BrushSettings &b, DynamicsState &state, const StrokeSample &s,
               std::uint64_t k) {
  if (!b.color_dynamics.enabled)
    return b.color;
  if (b.color_dynamics.per_tip)
    return dab_color_dynamics(b, s, b.seed, k);
  // Without per-tip colour, the first sample to get here decides the colour, pen control included,
  // and later dabs reuse it until the state is reset.
  if (!state.stroke_color)
    state.stroke_color = dab_color_dynamics(b, s, b.seed, 0);
  return *state.stroke_color;
}

} // namespace

// Keeps no state, so draws may be made in any order or skipped without disturbing others. The
// multiplier is odd, so different counters stay different before mixing.
float unit_random(std::uint64_t counter, std::uint64_t property, std::uint64_t seed) noexcept {
  constexpr std::uint64_t m = 0xD1B54A32D192ED03ULL;
  const std::uint64_t a = ((counter * m) ^ property) + kGoldenGamma;
  const std::uint64_t b = (seed ^ splitmix_mix(a)) + kGoldenGamma;
  return unit_of(splitmix_mix(b));
}

// Gives the strength of a control, with 1 as full effect. Off and the two direction controls
// return 1 without consulting the curve, as a direction has meaning only as an angle.
float control_value(const Dynamic &dynamic, const StrokeSample &sample) noexcept {
  const StrokePoint &p = sample.point;
  float v = 1;
  switch (dynamic.control) {
  case DynamicControl::Off:
  case DynamicControl::InitialDirection:
  case DynamicControl::Direction:
    return 1;
  case DynamicControl::Fade: {
    const float f = static_cast<float>(dynamic.fade_steps == 0 ? 1 : dynamic.fade_steps);
    // Runs down from 1, the opposite way to angle_control: index 5 of 20 gives 0.75. Zero fade
    // steps count as one to avoid dividing by zero.
    v = 1 - std::min(static_cast<float>(sample.index) / f, 1.0f);
    break;
  }
  case DynamicControl::PenPressure:
    v = std::clamp(p.pressure, 0.0f, 1.0f);
    break;
  case DynamicControl::PenTilt:
    v = 1 - std::clamp(tilt_of(p) / 90, 0.0f, 1.0f);
    break;
  case DynamicControl::StylusWheel:
    v = std::clamp(p.wheel, 0.0f, 1.0f);
    break;
  case DynamicControl::Rotation: {
    // fmod keeps the sign, so -90 is lifted to 270 and gives 0.75.
    float r = std::fmod(p.rotation, 360.0f);
    v = (r < 0 ? r + 360 : r) / 360;
    break;
  }
  }
  return eval_curve(dynamic.curve, v);
}

Rgba dab_color_dynamics(const BrushSettings &settings, const StrokeSample &sample,
                        std::uint64_t seed, std::uint64_t counter) noexcept {
  const ColorDynamics &cd = settings.color_dynamics;
  const Rgba &fg = settings.color;
  const Rgba &bg = settings.background;
  // Full control keeps the foreground, and jitter covers part of what remains: control 0.75 gives
  // m = 0.25, then jitter 1 with a draw of 0.5 gives t = 0.25 + 0.75 × 0.5 = 0.625.
  const float m = cd.fg_bg.control != DynamicControl::Off ? 1 - control_value(cd.fg_bg, sample) : 0;
  const float t = std::clamp(m + (1 - m) * std::clamp(cd.fg_bg.jitter, 0.0f, 1.0f) *
                                     unit_random(counter, kFgBgJitter, seed),
                             0.0f, 1.0f);
  Rgba c;
  for (std::size_t i = 0; i < 4; ++i)
    c[i] = fg[i] + (bg[i] - fg[i]) * t;
  const float value = std::max({c[0], c[1], c[2]});
  const float chroma = value - std::min({c[0], c[1], c[2]});
  // Black would divide by zero here, and greys have no hue, so saturation and hue respectively
  // stay 0.
  const float saturation = value > 0 ? chroma / value : 0;
  float hue = 0;
  if (chroma > 0) {
    if (c[0] == value) {
      hue = std::fmod((c[1] - c[2]) / chroma, 6.0f);
      // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, wrapped to 5.5 on the
      // six-part circle.
      hue = hue < 0 ? hue + 6 : hue;
    } else if (c[1] == value) {
      hue = (c[2] - c[0]) / chroma + 2;
    } else {
      hue = (c[0] - c[1]) / chroma + 4;
    }
    hue /= 6;
  }
  // Hue jitter of 1 reaches half the circle either way, which is enough for any hue.
  float h = std::fmod(hue + signed_random(counter, kHueJitter, seed) *
                                std::clamp(cd.hue_jitter, 0.0f, 1.0f) * 0.5f,
                      1.0f);
  h = h < 0 ? h + 1 : h;
  float s = std::clamp(saturation + std::clamp(cd.saturation_jitter, 0.0f, 1.0f) *
                                        signed_random(counter, kSaturationJitter, seed),
                       0.0f, 1.0f);
  const float p = std::clamp(cd.purity, -1.0f, 1.0f);
  // Positive purity moves saturation toward 1 and negative toward 0: from 0.4, purity 0.5 gives
  // 0.7 and -0.5 gives 0.2.
  s = p >= 0 ? s + p * (1 - s) : s * (1 + p);
  const float v = std::clamp(value + std::clamp(cd.brightness_jitter, 0.0f, 1.0f) *
                                         signed_random(counter, kBrightnessJitter, seed),
                             0.0f, 1.0f);
  const std::array<float, 3> rgb = hsv_to_rgb(h, s, v);
  // Alpha comes from the foreground and background mix alone; the jitters leave it untouched.
  return {rgb[0], rgb[1], rgb[2], c[3]};
}

// Appends at least one dab to `out` and leaves earlier entries in place.
void dab_dynamics(const BrushSettings &settings, DynamicsState &state, const StrokeSample &sample,
                  std::vector<Dab> &out) {
  const std::uint32_t n = dab_count(settings, sample);
  const float g = size_factor(settings, sample) * settings.size;
  const Transfer &tr = settings.transfer;
  const float pressure = std::clamp(sample.point.pressure, 0.0f, 1.0f);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The counter runs on across samples, so two dabs of a stroke do not share their random draws.
    const std::uint64_t k = state.dab_counter++;
    const Shape shape = dab_shape(settings, sample, g, k);
    Dab dab;
    dab.index = k;
    dab.radius = std::max(shape.size / 2, 0.5f);
    dab.x = sample.point.x;
    dab.y = sample.point.y;
    const Scattering &sc = settings.scattering;
    if (sc.enabled && sc.scatter.jitter > 0) {
      // Scatter follows the dab's final radius: amount 2 at radius 10 and full control moves it up
      // to 20 pixels per axis.
      const float w = control_value(sc.scatter, sample) * sc.scatter.jitter * dab.radius;
      if (sc.both_axes) {
        dab.x += signed_random(k, kScatter, settings.seed) * w;
        dab.y += signed_random(k, kScatterY, settings.seed) * w;
      } else {
        const float offset = signed_random(k, kScatter, settings.seed) * w;
        // With y down, the stroke moves along (cos, -sin), so (sin, cos) is at right angles to it;
        // a stroke going right scatters only up and down.
        dab.x += offset * std::sin(sample.direction);
        dab.y += offset * std::cos(sample.direction);
      }
    }
    float flow = settings.flow;
    float opacity = 1;
    if (tr.enabled) {
      flow *= controlled_factor(tr.flow, sample, kFlowJitter, k, settings.seed);
      opacity = controlled_factor(tr.opacity, sample, kOpacityJitter, k, settings.seed);
      dab.wetness = controlled_factor(tr.wetness, sample, kWetnessJitter, k, settings.seed);
      dab.mix = controlled_factor(tr.mix, sample, kMixJitter, k, settings.seed);
    }
    // Pressure is left out when transfer has its own opacity control, so two controls do not
    // stack; opacity jitter alone still combines with it.
    if (settings.pressure_opacity && (!tr.enabled || tr.opacity.control == DynamicControl::Off))
      opacity *= pressure;
    dab.flow = std::clamp(flow, 0.0f, 1.0f);
    dab.opacity = std::clamp(opacity, 0.0f, 1.0f);
    dab.color = dab_color(settings, state, sample, k);
    dab.angle = shape.angle * kDegrees;
    dab.roundness = shape.roundness;
    dab.flip_x = shape.flip_x;
    dab.flip_y = shape.flip_y;
    dab.tilt_direction = shape.tilt_direction;
    dab.projection = shape.projection;
    out.push_back(dab);
  }
}

} // namespace paint
