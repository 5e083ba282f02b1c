/*
 * Scores how badly a source patch matches a target patch within one level, lower being better.
 * patch_distance chooses the method: a plain mean of squared differences that can stop early, or a
 * comparison after fitting a gain and bias per channel, built from the totals of patch_sums. Both
 * leave out target pixels that are outside the level or labelled ignored, and divide by the number
 * of samples compared so that partial patches stay comparable. With nothing to compare the score
 * is kFar.
 */
#include "inpaint_level.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace algo {

GainBias fit_gain_bias(const GainBiasParams &params, float n, float sum_t, float sum_tt,
                       float sum_s, float sum_ss) {
  const float mean_t = sum_t / n;
  const float var_t = std::max(sum_tt / n - mean_t * mean_t, 0.0f);
  const float mean_s = sum_s / n;
  const float var_s = std::max(sum_ss / n - mean_s * mean_s, 0.0f);
  float low = params.gain_min, high = params.gain_max;
  const float spread = std::max(var_t, var_s);
  // Two flat patches: any gain fits, so keep it where the bias can make up the rest.
  if ((spread < 0.0004f || std::isnan(spread)) && mean_s > 0.000001f &&
      params.bias_limit >= std::abs(mean_t - mean_s)) {
    // The gains that keep |mean_t - gain * mean_s| within the bias limit: means 0.6 and 0.5 with
    // limit 0.2 allow 0.8 to 1.6, cut to the permitted gains. If nothing remains, the full range
    // stays in force, as std::clamp needs low <= high.
    const float flat_low = std::max(params.gain_min, (mean_t - params.bias_limit) / mean_s);
    const float flat_high = std::min(params.gain_max, (mean_t + params.bias_limit) / mean_s);
    if (flat_high >= flat_low) {
      low = flat_low;
      high = flat_high;
    }
  }
  // Ratio of the standard deviations, so variances 0.04 and 0.01 give gain 2. A nearly flat source
  // would make it explode, hence 1.
  const float gain = std::clamp(var_s > 1e-10f ? std::sqrt(var_t / var_s) : 1.0f, low, high);
  const float bias = std::clamp(mean_t - gain * mean_s, -params.bias_limit, params.bias_limit);
  return {gain, bias};
}

} // namespace algo

namespace algo::inpaint {
namespace {

// The range tests must precede the label lookup, which they keep in bounds.
bool compared(const Level &level, std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < level.width && y < level.height &&
         level.labels[level.at(x, y)] != pixel_label::ignored;
}

float plain_distance(const Level &level, std::int64_t tx, std::int64_t ty, std::int64_t sx,
                     std::int64_t sy, float bound, bool full) {
  const std::int64_t r = level.radius;
  const auto c = static_cast<std::size_t>(level.channels);
  const float side = static_cast<float>(2 * r + 1);
  // Turns the bound on the mean into one on the running sum: radius 1 and 3 channels multiply it
  // by 27. A partial patch has fewer samples, so this limit is loose there and does not reject a
  // patch that is under the bound.
  const float scaled = bound * (static_cast<float>(c) * side * side);
  float sum = 0;
  std::size_t count = 0;
  for (std::int64_t dy = -r; dy <= r; ++dy) {
    if (!full && (ty + dy < 0 || ty + dy >= level.height))
      continue;
    for (std::int64_t dx = -r; dx <= r; ++dx) {
      if (!full && !compared(level, tx + dx, ty + dy))
        continue;
      // Source pixels are read unchecked, so the whole patch around (sx, sy) must lie inside the
      // level.
      const float *t = level.image.data() + level.at(tx + dx, ty + dy) * c;
      const float *s = level.image.data() + level.at(sx + dx, sy + dy) * c;
      for (std::size_t k = 0; k < c; ++k)
        sum += (t[k] - s[k]) * (t[k] - s[k]);
      count += c;
      // The full path may give up after every pixel; the masked one after every row.
      if (full && sum > scaled)
        return kFar;
    }
    if (!full && sum > scaled)
      return kFar;
  }
  return count ? sum / static_cast<float>(count) : kFar;
}

float gain_distance(const Level &level, std::int64_t tx, std::int64_t ty, std::int64_t sx,
                    std::int64_t sy) {
  std::array<PatchSums, kMaxGainChannels> sums{};
  const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(level.channels), 8);
  const std::size_t n = patch_sums(level, tx, ty, sx, sy, std::span(sums.data(), m));
  if (n == 0)
    return kFar;
  const auto fn = static_cast<float>(n);
  float total = 0;
  for (std::size_t k = 0; k < m; ++k) {
    const PatchSums &p = sums[k];
    const auto [a, b] = fit_gain_bias(level.colour, fn, p.t, p.tt, p.s, p.ss);
    // Sum of (a * s + b - t)^2 expanded into the totals, so no second walk over the pixels is
    // needed. One sample with s = 0.2, t = 0.5, a = 2, b = 0.1 gives 0.
    total += a * a * p.ss + fn * b * b + p.tt + 2 * a * b * p.s - 2 * a * p.ts - 2 * b * p.t;
  }
  // The terms largely cancel, and rounding may leave a tiny negative total.
  return std::max(total, 0.0f) / (static_cast<float>(m) * fn);
}

} // namespace

// The size of out sets how many channels are summed and must not exceed the level's. Returns
// pixels, not samples.
std::size_t patch_sums(const Level &level, std::int64_t tx, std::int64_t ty, std::int64_t sx,
                       std::int64_t sy, std::span<PatchSums> out) {
  const std::int64_t r = level.radius;
  const auto c = static_cast<std::size_t>(level.channels);
  std::fill(out.begin(), out.end(), PatchSums{});
  std::size_t count = 0;
  for (std::int64_t dy = -r; dy <= r; ++dy)
    for (std::int64_t dx = -r; dx <= r; ++dx) {
      if (!compared(level, tx + dx, ty + dy))
        continue;
      const float *t = level.image.data() + level.at(tx + dx, ty + dy) * c;
      const float *s = level.image.data() + level.at(sx + dx, sy + dy) * c;
      for (std::size_t k = 0; k < out.size(); ++k) {
        out[k].t += t[k];
        out[k].tt += t[k] * t[k];
        out[k].s += s[k];
        out[k].ss += s[k] * s[k];
        out[k].ts += t[k] * s[k];
      }
      ++count;
    }
  return count;
}

float patch_distance(const Level &level, std::int64_t tx, std::int64_t ty, std::int64_t sx,
                     std::int64_t sy, float bound) {
  if (!level.colour.plain())
    return gain_distance(level, tx, ty, sx, sy);
  // The full flag is stored per domain position, so (tx, ty) must lie in the domain. The bound has
  // no effect on the gain path.
  const bool full = level.full[level.domain_at(tx, ty)] != 0;
  return plain_distance(level, tx, ty, sx, sy, bound, full);
}

} // namespace algo::inpaint
