// Exposure, Invert, Posterize and Threshold.

#include "compose/point_adjust.hpp"

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

using detail::finite_or;
using detail::round_half_away;

float threshold_t(float level) noexcept { return round_half_away(finite_or(level, 0) * 255); }

float unit(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }

void invert_native(std::uint8_t mode, std::uint8_t sample, float *v, std::size_t n) noexcept {
  const bool mirrored_ab = mode == kModeLab && static_cast<std::int8_t>(sample) > 0;
  for (std::size_t i = 0; i < n; ++i)
    v[i] = (mirrored_ab && i > 0 ? 256.0f / 255 : 1.0f) - unit(v[i]);
}

void threshold_native(float level, std::uint8_t mode, float *v, std::size_t n) noexcept {
  const float t = threshold_t(level);
  if (mode == kModeLab) {
    const float l = n > 0 ? v[0] : 0;
    const float out[3] = {t <= round_half_away(unit(l) * 255) ? 1.0f : 0.0f, 128.0f / 255,
                          128.0f / 255};
    std::copy_n(out, std::min<std::size_t>(n, 3), v);
    return;
  }
  float ink[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i)
    ink[i] = std::min(std::fmax(v[i], 0.0f), 1.0f);
  const float lum =
      (0.299f * (1 - ink[0]) + 0.587f * (1 - ink[1]) + 0.114f * (1 - ink[2])) * (1 - ink[3]);
  const float out[4] = {0, 0, 0, round_half_away(lum * 255) < t ? 1.0f : 0.0f};
  std::copy_n(out, std::min<std::size_t>(n, 4), v);
}

} // namespace

namespace adjust {

std::uint32_t posterize_levels(std::uint32_t levels) noexcept {
  return levels < 3 ? 2 : std::min<std::uint32_t>(levels, 255);
}

float posterize_value(float v, std::uint32_t levels, std::uint8_t sample) noexcept {
  const double n = posterize_levels(levels);
  const float x = std::isnan(v) ? 0.0f : unit(v);
  if (sample == kSampleU16) {
    double q = std::floor(std::round(double{x} * 32768) * n / 32768);
    q = std::min(q, n - 1);
    const double w = std::floor(q * 32768 / (n - 1));
    return static_cast<float>(std::floor((w * 255 + 16384) / 32768) / 255);
  }
  const float nf = static_cast<float>(n);
  float q = std::floor(round_half_away(x * 255) * nf / 256);
  q = std::min(q, nf - 1);
  return std::floor(q * 255 / (nf - 1)) / 255;
}

bool threshold_white(const float *rgb, float level, std::uint8_t sample) noexcept {
  const float t = threshold_t(level);
  if (sample == kSampleF32)
    return t <= (0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2]) * 255;
  const float scale = sample == kSampleU16 ? 32768.0f : 255.0f;
  float sum = 0;
  const float weights[3] = {30, 59, 11};
  for (int c = 0; c < 3; ++c)
    sum += weights[c] * round_half_away(unit(rgb[c]) * scale);
  if (sample == kSampleU16)
    return sum >= round_half_away(t * 32768 / 255) * 100;
  return sum > t * 100 - 50;
}

} // namespace adjust

void adjust_channels_native(const doc::Adjustment &adjustment, std::uint8_t mode,
                            std::uint8_t sample, float *values, std::size_t n) noexcept {
  if (std::holds_alternative<doc::Invert>(adjustment))
    return invert_native(mode, sample, values, n);
  if (const auto *t = std::get_if<doc::Threshold>(&adjustment))
    return threshold_native(t->level, mode, values, n);
  if (const auto *p = std::get_if<doc::Posterize>(&adjustment)) {
    for (std::size_t i = 0; i < n; ++i)
      values[i] = mode == kModeCmyk ? 1 - adjust::posterize_value(1 - values[i], p->levels, sample)
                                    : adjust::posterize_value(values[i], p->levels, sample);
  }
}

namespace detail {

void exposure_rgb(const doc::Exposure &a, PixelRun run, const ToneSettings &tone) {
  const float k = std::exp2(finite_or(a.exposure, 0));
  const float offset = finite_or(a.offset, 0);
  const float g = std::fmax(finite_or(a.gamma, 1), 0.01f);
  const float p = tone.gamma_mode ? tone_gamma(tone) : 2.2f;
  if (tone.sample == kSampleF32) {
    for_visible_pixels(run, [&](float *px, std::size_t) {
      for (int c = 0; c < 3; ++c) {
        const float v = px[c] * k + offset;
        px[c] = g != 1 ? std::copysign(std::pow(std::fabs(v), 1 / g), v) : v;
      }
    });
    return;
  }
  for_visible_pixels(run, [&](float *px, std::size_t) {
    for (int c = 0; c < 3; ++c) {
      float x = std::fmax(px[c], 0.0f);
      if (p != 1)
        x = std::pow(x, p);
      x = std::fmax(x * k + offset, 0.0f);
      if (g != 1)
        x = std::fmax(std::pow(x, 1 / g), 0.0f);
      if (p != 1)
        x = std::pow(x, 1 / p);
      px[c] = unit(x);
    }
  });
}

void invert_rgb(PixelRun run) {
  for_visible_pixels(run, [](float *px, std::size_t) {
    for (int c = 0; c < 3; ++c)
      px[c] = 1 - px[c];
  });
}

void posterize_rgb(const doc::Posterize &a, PixelRun run, std::uint8_t sample) {
  for_visible_pixels(run, [&](float *px, std::size_t) {
    for (int c = 0; c < 3; ++c)
      px[c] = adjust::posterize_value(px[c], a.levels, sample);
  });
}

void threshold_rgb(const doc::Threshold &a, PixelRun run, std::uint8_t sample) {
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const float v = adjust::threshold_white(px, a.level, sample) ? 1.0f : 0.0f;
    px[0] = px[1] = px[2] = v;
  });
}

} // namespace detail
} // namespace compose
