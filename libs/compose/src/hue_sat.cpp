#include "compose/hue_sat.hpp"

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"
#include "color/srgb_transfer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace compose {

namespace {

using detail::finite_or;

float positive_mod(float v, float m) noexcept {
  float r = std::fmod(v, m);
  if (r < 0)
    r += m;
  return r;
}

// Hue in sixths of a turn (0..6) of a colour with chroma d > 0.
float hue_sixths(const Rgb3f &c, float mx, float d) noexcept {
  if (c[0] == mx)
    return positive_mod((c[1] - c[2]) / d, 6);
  if (c[1] == mx)
    return (c[2] - c[0]) / d + 2;
  return (c[0] - c[1]) / d + 4;
}

float hue_fraction(const Rgb3f &c) noexcept {
  const float mx = std::max({c[0], c[1], c[2]});
  const float mn = std::min({c[0], c[1], c[2]});
  const float d = mx - mn;
  if (!(std::fabs(d) >= 0.0000001f))
    return 0;
  return std::clamp(hue_sixths(c, mx, d) / 6, 0.0f, 1.0f);
}

float hsl_channel(float p, float q, float t) noexcept {
  t = positive_mod(t, 1);
  if (t < 1.0f / 6)
    return p + (q - p) * 6 * t;
  if (t < 0.5f)
    return q;
  if (t < 2.0f / 3)
    return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

float decode(float c, bool gamma_mode, float gamma) noexcept {
  c = std::fmax(c, 0.0f);
  if (gamma_mode)
    return gamma == 1 ? c : std::pow(c, gamma);
  return color::srgb_to_linear(c);
}

float encode(float c, bool gamma_mode, float gamma) noexcept {
  if (gamma_mode)
    return gamma == 1 ? c : std::pow(c, 1 / gamma);
  return color::linear_to_srgb(c);
}

} // namespace

float hue_range_weight(const std::array<float, 4> &b, float degrees) noexcept {
  const auto rel_to_start = [&](float v) {
    return std::isfinite(v) && std::isfinite(b[0]) ? positive_mod(v - b[0], 360) : 0.0f;
  };
  const float d1 = rel_to_start(b[1]);
  const float d2 = std::max(rel_to_start(b[2]), d1);
  const float d3 = std::max(rel_to_start(b[3]), d2);
  const float rel = std::isfinite(b[0]) ? positive_mod(degrees - b[0], 360) : degrees;
  if (rel <= d1)
    return d1 <= 0 ? 1.0f : rel / d1;
  if (rel <= d2)
    return 1;
  if (rel <= d3)
    return d3 == d2 ? 1.0f : (d3 - rel) / (d3 - d2);
  return 0;
}

HueRangeLuts hue_range_luts(const doc::HueSaturation &a) {
  HueRangeLuts t{Lut(kLutSize, 0), Lut(kLutSize, 0), Lut(kLutSize, 0)};
  for (const doc::HueRange &r : a.ranges) {
    // Far beyond any meaningful shift, but small enough that six ranges cannot overflow.
    constexpr float LIMIT = 1e6f;
    const float h = std::clamp(finite_or(r.hue, 0), -LIMIT, LIMIT);
    const float s = std::clamp(finite_or(r.saturation, 0), -LIMIT, LIMIT);
    const float l = std::clamp(finite_or(r.lightness, 0), -LIMIT, LIMIT);
    if (h == 0 && s == 0 && l == 0)
      continue;
    for (std::size_t i = 0; i < kLutSize; ++i) {
      const float w = hue_range_weight(r.bounds, static_cast<float>(i) / (kLutSize - 1) * 360);
      t.hue[i] += w * h;
      t.saturation[i] += w * s / 100;
      t.lightness[i] += w * l / 100;
    }
  }
  return t;
}

Rgb3f hsl_to_rgb(float h, float s, float l) noexcept {
  if (!(s > 0))
    return {l, l, l};
  const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  return {hsl_channel(p, q, h + 1.0f / 3), hsl_channel(p, q, h), hsl_channel(p, q, h - 1.0f / 3)};
}

namespace adjust {

Rgb3f hue_saturation(const Rgb3f &rgb, float hue, float sat, float light, bool colorize) noexcept {
  const float mx0 = std::max({rgb[0], rgb[1], rgb[2]});
  const float mn0 = std::min({rgb[0], rgb[1], rgb[2]});
  if (colorize) {
    const float h = positive_mod(hue, 360) / 360;
    const float m = (mx0 + mn0) / 2;
    const float l = light <= 0 ? m * (1 + light) : m + light * (1 - m);
    return hsl_to_rgb(h, std::min(std::fabs(sat), 1.0f), l);
  }
  Rgb3f c = rgb;
  for (float &v : c)
    v = light <= 0 ? v * (1 + light) : v + (1 - v) * light;
  const float mx = std::max({c[0], c[1], c[2]});
  const float mn = std::min({c[0], c[1], c[2]});
  const float d = mx - mn, t = (mx + mn) / 2;
  float h = 0, s = 0;
  if (std::fabs(d) >= 0.0000001f) {
    s = d / (t > 0.5f ? 2 - mx - mn : mx + mn);
    h = hue_sixths(c, mx, d) / 6;
  }
  const float nh = positive_mod(hue / 360 + h, 1);
  float ns = sat > 0 ? s / std::max(1 - sat, 1.0f / 512) : s * (1 + sat);
  ns = std::clamp(ns, 0.0f, 1.0f);
  return hsl_to_rgb(nh, ns, t);
}

Rgb3f vibrance_lin(const Rgb3f &c, float x) noexcept {
  const float v = std::max({c[0], c[1], c[2]});
  const float mn = std::min({c[0], c[1], c[2]});
  if (!(v > 0) || !(v - mn > 0.000000001f))
    return c;
  const float g = std::max(1 - v, 0.0f);
  const float s = 1 - mn / v;
  const float hsum = (s * s + 2 - s) * s * (1 - s) * v * g;
  float s2, step;
  if (x < 0) {
    s2 = (1 + x - 0.5f * x * s * (s + 1)) * (1 + x / 4) * s;
    step = x;
  } else {
    const float a = hue_sixths(c, v, v - mn) * 60;
    const float o = a <= 30 ? 1.0f : a < 45 ? (45 - a) / 15 : a < 300 ? 0.0f : (a - 300) / 60;
    const float r = 0.64f * o * std::pow(x, 1.6f) + (1 - o) * x;
    const float e = std::exp(g * (0.5154f * r - 0.8113f + 2.8026f * (1 - s)));
    s2 = std::min(
        (e * std::pow(1 - s, 0.7573f) * std::pow(s, 0.4374f) * (0.0887f * r * r + 0.5001f * r) +
         1) *
            s,
        1.0f);
    step = x / 4;
  }
  const float v2 = v + hsum * step;
  const float base = v2 * (1 - s2);
  const float k = v2 * s2 / (v - mn);
  return {(c[0] - mn) * k + base, (c[1] - mn) * k + base, (c[2] - mn) * k + base};
}

Rgb3f vibrance_px(const Rgb3f &rgb, float vib, float sat, bool gamma_mode, float gamma,
                  float ceiling) noexcept {
  Rgb3f c;
  for (int i = 0; i < 3; ++i)
    c[i] = decode(rgb[i], gamma_mode, gamma);
  if (vib != 0)
    c = vibrance_lin(c, vib);
  if (sat != 0) {
    const float y = 0.288f * c[0] + 0.712f * c[1];
    for (float &v : c)
      v = std::clamp(y + (v - y) * (1 + sat), 0.0f, ceiling);
  }
  for (float &v : c)
    v = encode(std::clamp(v, 0.0f, ceiling), gamma_mode, gamma);
  return c;
}

} // namespace adjust

namespace detail {

void hue_saturation_rgb(const doc::HueSaturation &a, PixelRun run) {
  bool ranges = false;
  for (const auto &r : a.ranges)
    ranges = ranges || r.hue != 0 || r.saturation != 0 || r.lightness != 0;
  HueRangeLuts luts;
  if (!a.colorize && ranges)
    luts = hue_range_luts(a);
  const bool use = !luts.hue.empty();
  const float hue = finite_or(a.hue, 0), sat = finite_or(a.saturation, 0) / 100;
  const float light = std::clamp(finite_or(a.lightness, 0) / 100, -1.0f, 1.0f);
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const Rgb3f in{px[0], px[1], px[2]};
    float rh = 0, rs = 0, rl = 0;
    if (use) {
      const float h = hue_fraction(in);
      rh = lut_lookup(luts.hue, h);
      rs = lut_lookup(luts.saturation, h);
      rl = lut_lookup(luts.lightness, h);
    }
    Rgb3f out =
        adjust::hue_saturation(in, hue + rh, std::clamp(sat + rs, -1.0f, 1.0f), light, a.colorize);
    const float l = std::clamp(rl, -1.0f, 1.0f);
    if (l != 0) {
      const float extreme =
          l > 0 ? std::max({out[0], out[1], out[2]}) : std::min({out[0], out[1], out[2]});
      for (float &v : out)
        v += (extreme - v) * std::fabs(l);
    }
    px[0] = out[0];
    px[1] = out[1];
    px[2] = out[2];
  });
}

void vibrance_rgb(const doc::Vibrance &a, PixelRun run, const ToneSettings &tone) {
  const float ceiling = tone.sample == kSampleF32 ? std::numeric_limits<float>::infinity() : 1.0f;
  // Settings beyond the sliders' range would overflow the saturation formulas.
  const float vib = std::clamp(finite_or(a.vibrance, 0), -100.0f, 100.0f) / 100;
  const float sat = std::clamp(finite_or(a.saturation, 0), -100.0f, 100.0f) / 100;
  const float gamma = tone_gamma(tone);
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const Rgb3f out =
        adjust::vibrance_px({px[0], px[1], px[2]}, vib, sat, tone.gamma_mode, gamma, ceiling);
    px[0] = out[0];
    px[1] = out[1];
    px[2] = out[2];
  });
}

} // namespace detail
} // namespace compose
