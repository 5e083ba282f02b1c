#include "compose/tone_table.hpp"

#include "adjust_bands.hpp"
#include "compose/adjust.hpp"
#include "compose/curve_lut.hpp"

#include "doc/adjustment_tables.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace compose {

namespace {

using detail::finite_or;

constexpr std::size_t kN = kLutSize;
constexpr float kKneeOut = 126.0f / 255;
constexpr float kUpper = 129.0f / 255;

float entry_x(std::size_t i) noexcept { return static_cast<float>(i) / (kN - 1); }

template <class Fn> ToneLut table_of(Fn &&fn) {
  ToneLut t(kN);
  for (std::size_t i = 0; i < kN; ++i)
    t[i] = fn(entry_x(i));
  return t;
}

// The forward brightness curve for |b| (b finite and non-zero).
struct BrightnessCurve {
  float k, d, s, e, alpha, beta;

  explicit BrightnessCurve(float b) noexcept {
    const float ab = std::fabs(b);
    k = std::pow(1.375f, ab / 50);
    d = std::min(kKneeOut / k, 1.0f);
    s = std::max(1 - d, 0.000001f);
    e = 1 / (0.084f * ab + 1);
    alpha = k * s / kUpper;
    beta = e * s / kUpper;
  }

  float operator()(float x) const noexcept {
    x = std::clamp(x, 0.0f, 1.0f);
    if (x <= d)
      return std::min(k * x, kKneeOut);
    const float t = std::clamp((x - d) / s, 0.0f, 1.0f);
    float f;
    if (alpha * alpha + beta * beta <= 9) {
      const float t2 = t * t, t3 = t2 * t;
      f = (2 * t3 - 3 * t2 + 1) * kKneeOut + (t3 - 2 * t2 + t) * k * s + (3 * t2 - 2 * t3) +
          (t3 - t2) * e * s;
    } else {
      f = 1 - kUpper * std::pow(1 - t, alpha);
    }
    return std::clamp(f, 0.0f, 1.0f);
  }
};

// The inverse of the forward curve, sampled at the table's inputs by an upward search.
ToneLut inverse_brightness_table(const BrightnessCurve &forward) {
  constexpr std::size_t M = 16384;
  std::vector<float> fwd(M);
  for (std::size_t k = 0; k < M; ++k)
    fwd[k] = forward(static_cast<float>(k) / (M - 1));
  const auto at = [&](std::size_t j) { return j < M ? fwd[j] : 1.0f; };
  ToneLut out(kN);
  std::size_t j = 0;
  for (std::size_t i = 0; i < kN; ++i) {
    const float x = entry_x(i);
    while (j + 1 < M && !(at(j) <= x && x <= at(j + 1)))
      ++j;
    const float lo = at(j), hi = at(j + 1);
    const float f = hi <= lo ? 0.0f : std::clamp((x - lo) / (hi - lo), 0.0f, 1.0f);
    out[i] = std::clamp((static_cast<float>(j) + f) / (M - 1), 0.0f, 1.0f);
  }
  return out;
}

bool is_identity_curve(const std::vector<doc::CurvePoint> &points) {
  if (points.size() < 2)
    return true;
  return points.size() == 2 && points[0] == doc::CurvePoint{0, 0} &&
         points[1] == doc::CurvePoint{1, 1};
}

const doc::LevelsChannel kIdentityLevels{};

ToneLutSet levels_luts(const doc::Levels &lv, bool quantise, float levels) {
  const doc::LevelsChannel &master =
      lv.space == doc::AdjustmentSpace::Lab ? kIdentityLevels : lv.master;
  const auto make = [&](const doc::LevelsChannel &ch) {
    return table_of([&](float x) {
      return levels_channel_value(master, levels_channel_value(ch, x, quantise, levels), quantise,
                                  levels);
    });
  };
  const doc::LevelsChannel &fourth =
      lv.space == doc::AdjustmentSpace::Cmyk ? lv.black : kIdentityLevels;
  return {make(lv.per_channel[0]), make(lv.per_channel[1]), make(lv.per_channel[2]), make(fourth)};
}

ToneLutSet curves_luts(const doc::Curves &cv) {
  const ToneLut master =
      cv.space == doc::AdjustmentSpace::Lab
          ? identity_lut()
          : (cv.pencil ? curve_lut_linear(cv.master) : curve_lut_spline(cv.master));
  const std::span<const doc::CurvePoint> fourth = cv.space == doc::AdjustmentSpace::Cmyk
                                                      ? std::span<const doc::CurvePoint>(cv.black)
                                                      : std::span<const doc::CurvePoint>{};
  return {curve_lut_with_master(master, cv.per_channel[0], cv.pencil),
          curve_lut_with_master(master, cv.per_channel[1], cv.pencil),
          curve_lut_with_master(master, cv.per_channel[2], cv.pencil),
          curve_lut_with_master(master, fourth, cv.pencil)};
}

// Points sorted by input (stable) with near-duplicate inputs thinned, the first kept.
std::vector<doc::CurvePoint> sorted_thinned(std::vector<doc::CurvePoint> pts) {
  std::stable_sort(pts.begin(), pts.end(),
                   [](const auto &a, const auto &b) { return a.input < b.input; });
  std::vector<doc::CurvePoint> kept;
  for (const auto &p : pts)
    if (kept.empty() || !(std::fabs(p.input - kept.back().input) <= 0.000001f))
      kept.push_back(p);
  return kept;
}

} // namespace

float legacy_contrast_value(float v, float brightness, float contrast, float pivot) noexcept {
  const float c = std::clamp(finite_or(contrast, 0), -100.0f, 99.0f);
  const float b = finite_or(brightness, 0) / 255;
  if (c >= 0)
    return (v + b - pivot) / (1 - c / 100) + pivot;
  return (v - pivot) * (1 + c / 100) + pivot + b;
}

ToneLut brightness_contrast_lut(float brightness, float contrast, bool legacy) {
  if (!legacy)
    return brightness_contrast_curve_lut(brightness, contrast);
  return table_of([&](float x) {
    return std::clamp(legacy_contrast_value(x, brightness, contrast, 127.0f / 255), 0.0f, 1.0f);
  });
}

float contrast_curve_value(float y, float contrast) noexcept {
  y = std::clamp(y, 0.0f, 1.0f);
  const float c = finite_or(contrast, 0);
  if (c == 0)
    return y;
  const float v = c / 128, m0 = (1 - v) / 2, m1 = (1 + v) / 2;
  const auto half = [&](float d) {
    const float d2 = d * d, d3 = d2 * d;
    return (d3 - 2 * d2 + d) * m0 + (3 * d2 - 2 * d3) * 0.5f + (d3 - d2) * m1;
  };
  const float out = y <= 0.5f ? half(2 * y) : 1 - half(2 * (1 - y));
  return std::clamp(out, 0.0f, 1.0f);
}

ToneLut brightness_contrast_curve_lut(float brightness, float contrast) {
  ToneLut t;
  if (brightness == 0 || !std::isfinite(brightness))
    t = identity_lut();
  else if (brightness > 0)
    t = table_of(BrightnessCurve(brightness));
  else
    t = inverse_brightness_table(BrightnessCurve(brightness));
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Extreme brightness overflows the curve's knee; such entries keep the identity.
    const float v = contrast_curve_value(t[i], contrast);
    t[i] = std::isfinite(v) ? v : entry_x(i);
  }
  return t;
}

float brightness_curve_value(float x, float brightness) noexcept {
  if (brightness == 0 || !std::isfinite(brightness))
    return x;
  const BrightnessCurve f(brightness);
  if (brightness > 0)
    return finite_or(f(x), x);
  if (!(x > 0 && x < 1))
    return x;
  float lo = 0, hi = 1;
  for (int step = 0; step < 32; ++step) {
    const float mid = (lo + hi) / 2;
    if (f(mid) < x)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2;
}

ToneLut curve_lut_spline(std::span<const doc::CurvePoint> points) { return curve_lut(points); }

ToneLut curve_lut_linear(std::span<const doc::CurvePoint> points) {
  std::vector<doc::CurvePoint> finite;
  for (const auto &p : points)
    if (std::isfinite(p.input) && std::isfinite(p.output))
      finite.push_back(p);
  const std::vector<doc::CurvePoint> pts = sorted_thinned(std::move(finite));
  if (pts.empty())
    return identity_lut();
  if (pts.size() == 1)
    return ToneLut(kN, std::clamp(pts[0].output, 0.0f, 1.0f));
  std::size_t seg = 0;
  return table_of([&](float x) {
    float y;
    if (x <= pts.front().input) {
      y = pts.front().output;
    } else if (x >= pts.back().input) {
      y = pts.back().output;
    } else {
      while (pts[seg + 1].input < x)
        ++seg;
      const auto &a = pts[seg], &b = pts[seg + 1];
      const float w = b.input - a.input;
      const float f = w > 0 ? (x - a.input) / w : 0.0f;
      y = a.output + (b.output - a.output) * f;
    }
    return std::clamp(y, 0.0f, 1.0f);
  });
}

ToneLut curve_lut_with_master(const ToneLut &master, std::span<const doc::CurvePoint> points,
                              bool pencil) {
  ToneLut c = pencil ? curve_lut_linear(points) : curve_lut_spline(points);
  for (float &v : c)
    v = lut_lookup(master, v);
  return c;
}

float levels_channel_value(const doc::LevelsChannel &ch, float x, bool quantise,
                           float levels) noexcept {
  const float r = std::max(ch.in_white - ch.in_black, 0.000001f);
  const float g = std::fmax(ch.gamma, 0.01f);
  const float p = 1 / g;
  const bool q = quantise && std::isfinite(levels) && levels >= 1;
  float t;
  if (q) {
    const float xq = std::round(x * levels) / levels;
    t = std::clamp((xq - ch.in_black) / r, 0.0f, 1.0f);
    t = std::floor(t * levels + 0.5f + 0.001f) / levels;
  } else {
    t = std::clamp((x - ch.in_black) / r, 0.0f, 1.0f);
  }
  float h = std::pow(t, p);
  if (g > 1) {
    const float big_g = std::pow(2.0f, g);
    const float x0 = std::pow((1 - p / 2.2f) / (0.545454562f * big_g), 1 / (1 - p));
    if (x0 > 0 && t < x0) {
      const float k = (x0 * big_g - std::pow(x0, p)) / std::pow(x0, 2.2f);
      h = big_g * t - k * std::pow(t, 2.2f);
    }
  }
  if (!q)
    return ch.out_black + (ch.out_white - ch.out_black) * h;
  const float hq = std::floor(h * levels + 0.5f) / levels;
  return std::floor((hq * (ch.out_white - ch.out_black) + ch.out_black) * levels + 0.5f) / levels;
}

ToneLutSet tone_luts(const doc::Adjustment &adjustment, bool quantise, float levels) {
  ToneLutSet set;
  if (const auto *lv = std::get_if<doc::Levels>(&adjustment))
    set = levels_luts(*lv, quantise, levels);
  else if (const auto *cv = std::get_if<doc::Curves>(&adjustment))
    set = curves_luts(*cv);
  else
    return {identity_lut(), identity_lut(), identity_lut(), identity_lut()};
  // Non-finite record values must not reach pixels: such entries fall back to the identity.
  for (ToneLut &t : set)
    for (std::size_t i = 0; i < t.size(); ++i)
      if (!std::isfinite(t[i]))
        t[i] = entry_x(i);
  return set;
}

ToneLutSet tone_lut_set(const doc::Adjustment &adjustment, std::uint8_t sample) {
  const auto *lv = std::get_if<doc::Levels>(&adjustment);
  if (lv && sample == kSampleF32 && lv->space == doc::AdjustmentSpace::Rgb) {
    ToneLutSet set;
    for (std::size_t k = 0; k < 3; ++k)
      set[k] = doc::levels_table(lv->per_channel[k], lv->master, 0, kN);
    set[3] = identity_lut();
    return set;
  }
  if (sample == kSampleU8)
    return tone_luts(adjustment, true, 255);
  if (sample == kSampleU16)
    return tone_luts(adjustment, true, 32768);
  return tone_luts(adjustment, false, 0);
}

std::uint8_t curves_identity_channels(const doc::Adjustment &adjustment, std::uint8_t sample) {
  const auto *cv = std::get_if<doc::Curves>(&adjustment);
  if (!cv || sample != kSampleF32 || cv->space != doc::AdjustmentSpace::Rgb ||
      !is_identity_curve(cv->master))
    return 0;
  std::uint8_t bits = 0;
  for (std::size_t k = 0; k < 3; ++k)
    if (is_identity_curve(cv->per_channel[k]))
      bits = static_cast<std::uint8_t>(bits | (1u << k));
  return bits;
}

} // namespace compose
