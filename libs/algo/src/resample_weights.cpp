/*
 * Works out which source pixels feed each output pixel along one axis, and with what weight.
 * resample_axis_table calls resample_kernel_weights for each output index, which maps the index to
 * a source position and evaluates the chosen kernel around it. The table then folds taps past a
 * clamp range onto its edge, and moves the weight of taps outside the valid range into a separate
 * sum for the default pixel. Weights are computed in double and narrowed to float in the table.
 */
#include "algo/resample.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace algo {
namespace {

using Kind = ResampleKernel::Kind;

// Limits a source position to the range, whose ends are inclusive. A range with hi below lo is
// treated as the single index lo.
double clamped(double c, const std::optional<IndexRange> &clamp) noexcept {
  if (!clamp)
    return c;
  return std::min(std::max(c, static_cast<double>(clamp->lo)),
                  static_cast<double>(std::max(clamp->lo, clamp->hi)));
}

// Rounds the fraction to the nearest 1/128. 2.3 becomes 2 + 38/128 = 2.296875, and a fraction such
// as 0.998 rounds up to the next whole index.
double quantised(double c) noexcept {
  const double f = std::floor(c);
  return f + std::round((c - f) * 128.0) / 128.0;
}

// Piecewise cubic that is 1 at t = 0 and 0 at t = 1 and from t = 2 on, whatever a is. A negative a
// makes the part between 1 and 2 negative, which sharpens: with a = -0.75, t = 1.5 gives -0.09375.
double keys_cubic(double t, double a) noexcept {
  t = std::fabs(t);
  if (t < 1)
    return (a + 2) * t * t * t - (a + 3) * t * t + 1;
  if (t < 2)
    return a * (t * t * t - 5 * t * t + 8 * t - 4);
  return 0;
}

double lanczos3(double t) noexcept {
  t = std::fabs(t);
  // The formula below is 0 / 0 at the centre, where its limit is 1.
  if (t < 1e-9)
    return 1;
  if (t >= 3)
    return 0;
  const double pt = std::numbers::pi * t;
  return 3 * std::sin(pt) * std::sin(pt / 3) / (pt * pt);
}

using Taps = std::pair<std::int64_t, std::vector<double>>;

// Maps the centre of output pixel i into the source and samples the cubic over 2 * stretch on both
// sides. With i = 3, f = 0.5 and stretch 2, the centre is 6.5 and the taps run from 2 to 11, the
// two end ones with weight 0. Just the centre is clamped here; taps may still lie outside the
// range.
Taps cubic_taps(std::int64_t i, double f, const ResampleKernel &k,
                const std::optional<IndexRange> &clamp) {
  const double q = quantised(clamped((static_cast<double>(i) + 0.5) / f - 0.5, clamp));
  const double s = k.stretch;
  const auto lo = static_cast<std::int64_t>(std::floor(q - 2 * s));
  const auto hi = static_cast<std::int64_t>(std::ceil(q + 2 * s));
  std::vector<double> w;
  double sum = 0;
  for (std::int64_t j = lo; j <= hi; ++j) {
    w.push_back(keys_cubic((q - static_cast<double>(j)) / s, k.cubic_a));
    sum += w.back();
  }
  // Sampling at whole indices does not add up to exactly 1, so the weights are scaled to keep flat
  // areas at their level.
  for (double &v : w)
    v /= sum;
  return {lo, std::move(w)};
}

// A cubic at factor 0.25 over an intermediate axis whose pixels average boxes of the source.
Taps boxed_cubic_taps(std::int64_t i, double f, const ResampleKernel &k,
                      const std::optional<IndexRange> &clamp) {
  // Intermediate pixels per source pixel. The remaining step from the intermediate axis to the
  // output is always 0.25, since f / g = 1/4. With f = 0.125, g is 0.5 and intermediate pixel kk
  // averages source pixels 2kk and 2kk + 1.
  const double g = 4 * f;
  const auto box_lo = [g](std::int64_t kk) {
    // The 1e-9 keeps a quotient that lands just under a whole number from being floored one pixel
    // too low.
    return static_cast<std::int64_t>(std::floor(static_cast<double>(kk) / g + 1e-9));
  };
  const auto box_hi = [&](std::int64_t kk) {
    // A box holds at least one source pixel, so the division by b - a is never by zero.
    return std::max(static_cast<std::int64_t>(std::floor(static_cast<double>(kk + 1) / g + 1e-9)),
                    box_lo(kk) + 1);
  };
  std::optional<IndexRange> inner;
  // Translates the clamp range to intermediate pixels: source 0..99 with g = 0.5 becomes 0..49.
  if (clamp)
    inner = IndexRange{static_cast<std::int32_t>(std::ceil(clamp->lo * g - 1e-9)),
                       static_cast<std::int32_t>(std::ceil((clamp->hi + 1) * g - 1e-9)) - 1};
  const auto [first, weights] = cubic_taps(i, 0.25, k, inner);
  std::map<std::int64_t, double> spread;
  for (std::size_t t = 0; t < weights.size(); ++t) {
    std::int64_t kk = first + static_cast<std::int64_t>(t);
    // Taps beyond the range are moved to the edge box, where their weights add up.
    if (inner)
      kk = std::clamp<std::int64_t>(kk, inner->lo, std::max(inner->lo, inner->hi));
    const std::int64_t a = box_lo(kk), b = box_hi(kk);
    for (std::int64_t s = a; s < b; ++s)
      spread[s] += weights[t] / static_cast<double>(b - a);
  }
  if (spread.empty())
    return {0, {}};
  const std::int64_t lo = spread.begin()->first;
  // The map is ordered, so its first and last keys bound the taps; an index between them without
  // an entry keeps weight 0.
  std::vector<double> w(static_cast<std::size_t>(spread.rbegin()->first - lo + 1), 0.0);
  for (const auto &[s, v] : spread)
    w[static_cast<std::size_t>(s - lo)] = v;
  return {lo, std::move(w)};
}

} // namespace

// Returns the first source index and the weights of the consecutive pixels from there on. Indices
// may lie outside clamp, which at most moves the centre; resample_axis_table folds the taps
// themselves.
std::pair<std::int64_t, std::vector<double>>
resample_kernel_weights(std::int64_t i, double f, const ResampleKernel &kernel,
                        const std::optional<IndexRange> &clamp) {
  const double c = (static_cast<double>(i) + 0.5) / f - 0.5;
  switch (kernel.kind) {
  case Kind::Nearest:
    return {static_cast<std::int64_t>(std::floor(c + 0.5)), {1.0}};
  case Kind::Linear: {
    // Below half size two taps would skip source pixels, so the pixels under the output pixel are
    // averaged instead. For i = 2 and f = 0.25 these are 8 to 11, each weighing 0.25.
    if (f < 0.5) {
      const auto lo = static_cast<std::int64_t>(std::floor(static_cast<double>(i) / f + 1e-9));
      const auto hi = std::max(
          static_cast<std::int64_t>(std::floor(static_cast<double>(i + 1) / f + 1e-9)), lo + 1);
      return {lo, std::vector<double>(static_cast<std::size_t>(hi - lo),
                                      1.0 / static_cast<double>(hi - lo))};
    }
    const double q = quantised(clamped(c, clamp));
    const double first = std::floor(q);
    const double t = q - first;
    return {static_cast<std::int64_t>(first), {1 - t, t}};
  }
  case Kind::Cubic:
    return f >= 0.25 ? cubic_taps(i, f, kernel, clamp) : boxed_cubic_taps(i, f, kernel, clamp);
  case Kind::Lanczos3:
    break;
  }
  // When reducing, the kernel widens by 1 / f to take in the extra source pixels: at f = 0.5 it
  // reaches 6 pixels either way instead of 3.
  const double g = f < 1 ? 1 / f : 1;
  const double cc = clamped(c, clamp);
  const auto lo = static_cast<std::int64_t>(std::ceil(cc - 3 * g));
  const auto hi = static_cast<std::int64_t>(std::floor(cc + 3 * g));
  std::vector<double> w;
  double sum = 0;
  for (std::int64_t j = lo; j <= hi; ++j) {
    w.push_back(lanczos3((static_cast<double>(j) - cc) / g));
    sum += w.back();
  }
  // Scales the weights to a sum of 1 unless the sum is practically zero.
  if (std::fabs(sum) > 1e-12)
    for (double &v : w)
      v *= 1 / sum;
  return {lo, std::move(w)};
}

// Builds one entry for each output index from out_start up to, but not including, out_end. Both
// ends of clamp and valid are inclusive. The taps of an entry apply to consecutive source pixels
// from first on, all within valid, and outside holds the weight left for the default pixel.
std::vector<AxisWeights> resample_axis_table(std::int32_t out_start, std::int32_t out_end,
                                             double factor, const ResampleKernel &kernel,
                                             const std::optional<IndexRange> &clamp,
                                             IndexRange valid) {
  // An axis at factor 1 drops the kernel it was given for the default one, so a pass that scales
  // one axis can name the same kernel for both.
  const ResampleKernel k = factor == 1 ? ResampleKernel{} : kernel;
  std::vector<AxisWeights> table;
  for (std::int64_t i = out_start; i < out_end; ++i) {
    const auto [first, weights] = resample_kernel_weights(i, factor, k, clamp);
    // The span of source indices and its 32-bit weights, clamped where asked.
    std::int64_t span_lo = first;
    std::vector<float> span;
    if (clamp) {
      const std::int64_t hi_limit = std::max(clamp->lo, clamp->hi);
      const auto clamp_index = [&](std::int64_t s) {
        return std::clamp<std::int64_t>(s, clamp->lo, hi_limit);
      };
      span_lo = clamp_index(first);
      const std::int64_t last = clamp_index(first + static_cast<std::int64_t>(weights.size()) - 1);
      // Folding can shrink the span. With clamp 0..9 and four taps from -2 on, the taps at -2, -1
      // and 0 add up at index 0 and the last stays at 1, leaving two weights.
      span.assign(static_cast<std::size_t>(std::max<std::int64_t>(last - span_lo + 1, 1)), 0.0f);
      for (std::size_t t = 0; t < weights.size(); ++t) {
        const std::int64_t at = clamp_index(first + static_cast<std::int64_t>(t)) - span_lo;
        span[static_cast<std::size_t>(at)] += static_cast<float>(weights[t]);
      }
    } else {
      for (const double w : weights)
        span.push_back(static_cast<float>(w));
    }
    const std::int64_t span_hi = span_lo + static_cast<std::int64_t>(span.size()) - 1;
    AxisWeights e;
    // No tap touches the valid range, so the full weight goes to the default pixel; first is a
    // placeholder next to the empty weights.
    if (span.empty() || span_hi < valid.lo || span_lo > valid.hi) {
      e.first = valid.lo;
      for (const float w : span)
        e.outside += w;
    } else {
      const std::int64_t from = std::max<std::int64_t>(span_lo, valid.lo);
      const std::int64_t to = std::min<std::int64_t>(span_hi, valid.hi);
      e.first = static_cast<std::int32_t>(from);
      for (std::int64_t s = span_lo; s <= span_hi; ++s) {
        const float w = span[static_cast<std::size_t>(s - span_lo)];
        // With valid 0..9 and taps at -1 to 2, the weight at -1 goes to outside and the other
        // three are kept from index 0.
        if (s < from || s > to)
          e.outside += w;
        else
          e.weights.push_back(w);
      }
    }
    table.push_back(std::move(e));
  }
  return table;
}

} // namespace algo
