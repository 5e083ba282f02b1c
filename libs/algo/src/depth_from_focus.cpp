/*
 * Estimates depth, in units of image index, by finding where along an image stack the local
 * contrast of each cell peaks. fold_stack turns one image at a time into a focus plane and folds
 * it into per-cell peak records. The records become raw depth and confidence, which are cleaned
 * and smoothed along the guide's edges on a reduced grid, then brought to full size through a
 * guided filter. Order matters for the shared FocusPeakStates: layers in stack order, then
 * finish_focus_fold once, then peak_depth_and_confidence. Negative focus values are reserved for a
 * missing neighbour.
 */
#include "algo/depth_from_focus.hpp"

#include "algo/guided_filter.hpp"
#include "algo/plane_resample.hpp"
#include "algo/wls_solver.hpp"
#include "base/parallel.hpp"
#include "plane_loops.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

namespace algo {
namespace {

using Index = std::int64_t;
using Plane = std::vector<float>;

struct FocusTap {
  Index dy;
  Index dx;
  float weight;
};

// Centre taps first, then ring taps, each in row-major order.
std::vector<FocusTap> ring_focus_kernel(std::uint64_t inner_radius, std::uint64_t outer_radius) {
  const auto inner = Index(inner_radius);
  // Forcing the outer radius past the inner one keeps the ring from being empty, since the tap at
  // (0, e) then lies outside the centre disc.
  const Index e = std::max(Index(outer_radius), inner + 1);
  std::vector<FocusTap> centre, ring;
  for (Index dy = -e; dy <= e; ++dy)
    for (Index dx = -e; dx <= e; ++dx) {
      const Index d2 = dy * dy + dx * dx;
      if (d2 <= inner * inner)
        centre.push_back({dy, dx, 0});
      else if (d2 <= e * e)
        ring.push_back({dy, dx, 0});
    }
  for (FocusTap &tap : centre)
    tap.weight = 1.0f / float(std::max<std::size_t>(centre.size(), 1));
  // Centre weights sum to 1 and ring weights to -1, so a flat area gives about zero. Radii 1 and 2
  // give 5 centre taps of 0.2 and 8 ring taps of -0.125.
  for (FocusTap &tap : ring)
    tap.weight = -1.0f / float(std::max<std::size_t>(ring.size(), 1));
  centre.insert(centre.end(), ring.begin(), ring.end());
  return centre;
}

// IEEE 754 totalOrder as a signed integer key.
std::int32_t total_order_key(float v) {
  const auto bits = std::bit_cast<std::int32_t>(v);
  // For negative values the mask is 0x7FFFFFFF, so the xor flips the magnitude bits and larger
  // negatives sort lower. -0.0 becomes -1, just below +0.0 at 0.
  return bits ^ std::int32_t(std::uint32_t(bits >> 31) >> 1);
}

// This stays a strict weak order when NaN is present, which std::nth_element requires and plain <
// on floats would not give.
bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

// The element of `rank` among every 7th value, by selection.
template <class Get> float sampled_rank(std::size_t count, Get &&get, bool percentile) {
  std::vector<float> samples;
  samples.reserve(count / 7 + 1);
  for (std::size_t i = 0; i < count; i += 7)
    samples.push_back(get(i));
  // count must be above zero, as samples[rank] is read below. A count of 100 gives 15 samples, so
  // the median is rank 7 and the percentile rank 13.
  const std::size_t m = samples.size();
  const std::size_t rank = percentile ? std::min(9 * m / 10, m - 1) : m / 2;
  std::nth_element(samples.begin(), samples.begin() + Index(rank), samples.end(), total_less);
  return samples[rank];
}

void offer_peak(FocusPeakState &s, float p, std::uint32_t index, float before, float after) {
  if (p > s.best) {
    if (s.best >= 0)
      s.second = s.best;
    s.best = p;
    s.best_index = index;
    s.best_before = before;
    // A tie with the best lands here: the earlier index stays the best, and the equal second later
    // drives the confidence to zero.
    s.best_after = after;
  } else if (p > s.second) {
    s.second = p;
  }
}

template <class Fn> void for_rows(Index height, Fn &&fn) {
  (void)base::parallel_bands(0, height, 8, [&](Index y0, Index y1) {
    for (Index y = y0; y < y1; ++y)
      fn(y);
  });
}

Plane median3x3(const Plane &plane, Index w, Index h) {
  Plane out(plane.size());
  for_rows(h, [&](Index y) {
    const Index ys[3] = {std::max<Index>(y - 1, 0), y, std::min(y + 1, h - 1)};
    std::array<float, 9> v{};
    for (Index x = 0; x < w; ++x) {
      const Index xs[3] = {std::max<Index>(x - 1, 0), x, std::min(x + 1, w - 1)};
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
          v[std::size_t(3 * j + i)] = plane[std::size_t(ys[j] * w + xs[i])];
      // The call reorders v, so all nine entries are refilled for the next pixel. Index 4 is the
      // middle of nine.
      std::nth_element(v.begin(), v.begin() + 4, v.end(), total_less);
      out[std::size_t(y * w + x)] = v[4];
    }
  });
  return out;
}

// x[i] links cell i to its right neighbour and y[i] to the one below. The last column of x and the
// last row of y stay 0, as nothing lies beyond them.
struct EdgeWeights {
  Plane x;
  Plane y;
};

EdgeWeights guide_edge_weights(const Plane &g, Index w, Index h, float edge_sigma) {
  // A guide step equal to edge_sigma gives a weight of exp(-1), about 0.37, and no step gives 1.
  // The lower limit keeps the division finite when edge_sigma is 0.
  const float k = -1.0f / std::max(edge_sigma, 1e-6f);
  EdgeWeights e{Plane(g.size(), 0.0f), Plane(g.size(), 0.0f)};
  for_rows(h, [&](Index y) {
    for (Index x = 0; x < w; ++x) {
      const auto i = std::size_t(y * w + x);
      if (x + 1 < w)
        e.x[i] = std::exp(k * std::fabs(g[i] - g[i + 1]));
      if (y + 1 < h)
        e.y[i] = std::exp(k * std::fabs(g[i] - g[i + std::size_t(w)]));
    }
  });
  return e;
}

// Median-filtered depth, smoothed under the confidence and the guide's edges.
Plane smooth_depth(const Plane &d1, const Plane &confidence, const Plane &g, Index w, Index h,
                   const DepthFromFocusParams &params) {
  if (!(params.smoothness > 0))
    return d1;
  EdgeWeights edges = guide_edge_weights(g, w, h, params.edge_sigma);
  WlsProblem problem = wls_problem_new(std::move(edges.x), std::move(edges.y), std::uint64_t(w),
                                       std::uint64_t(h), params.smoothness);
  wls_set_data_weights(problem, confidence);
  Plane s = wls_solve(problem, d1).x;
  if (!(params.outlier_threshold > 0))
    return s;
  // One round of reweighting: cells further than outlier_threshold from the first solution count
  // less in a second solve of the same d1. A threshold of 0.5 and a residual of 2 leave a quarter
  // of the confidence.
  Plane weights(confidence.size());
  for (std::size_t i = 0; i < weights.size(); ++i)
    weights[i] =
        confidence[i] *
        std::min(params.outlier_threshold / std::max(std::fabs(d1[i] - s[i]), 1e-6f), 1.0f);
  wls_set_data_weights(problem, weights);
  return wls_solve(problem, d1).x;
}

FocusPeakStates fold_stack(std::span<const Plane> images, const GuidedFilter *filter,
                           std::uint64_t width, std::uint64_t height, std::uint64_t factor,
                           const DepthFromFocusParams &params, std::size_t cells) {
  FocusPeakStates states{std::vector<FocusPeakState>(cells), 0};
  for (const Plane &image : images) {
    const Plane focus = ring_focus_measure(image, width, height, params.focus_inner_radius,
                                           params.focus_outer_radius);
    Plane reduced = box_downsample_plane(focus, width, height, factor).plane;
    if (filter) {
      reduced = guided_filter_apply(*filter, reduced);
      // The filter's linear fit can dip below zero, which the peak code would take for a missing
      // neighbour, so such values become 0.
      for (float &v : reduced)
        v = v > 0 ? v : 0.0f; // NaN too
    }
    fold_focus_layer(states, reduced);
  }
  finish_focus_fold(states);
  return states;
}

} // namespace

std::vector<float> ring_focus_measure(std::span<const float> plane, std::uint64_t width,
                                      std::uint64_t height, std::uint64_t inner_radius,
                                      std::uint64_t outer_radius) {
  const std::vector<FocusTap> taps = ring_focus_kernel(inner_radius, outer_radius);
  const auto w = Index(width), h = Index(height);
  Index reach = 0;
  std::vector<Index> offsets;
  offsets.reserve(taps.size());
  for (const FocusTap &t : taps) {
    reach = std::max({reach, std::abs(t.dx), std::abs(t.dy)});
    offsets.push_back(t.dy * w + t.dx);
  }
  Plane out(plane.size());
  const auto clamped = [&](Index x, Index y) {
    float sum = 0;
    for (const FocusTap &t : taps)
      sum += t.weight * plane[std::size_t(std::clamp(y + t.dy, Index(0), h - 1) * w +
                                          std::clamp(x + t.dx, Index(0), w - 1))];
    return std::fabs(sum);
  };
  for_rows(h, [&](Index y) {
    // With a reach of 2 the plain offsets serve rows 2 to h - 3, and columns likewise; pixels
    // nearer the border take the clamped path, which repeats the edge pixels.
    const bool inner_row = y >= reach && y + reach < h;
    for (Index x = 0; x < w; ++x) {
      const auto i = std::size_t(y * w + x);
      if (!inner_row || x < reach || x + reach >= w) {
        out[i] = clamped(x, y);
        continue;
      }
      // Away from the border no tap needs clamping: the same sum by plain offsets.
      const float *centre = plane.data() + i;
      float sum = 0;
      for (std::size_t t = 0; t < taps.size(); ++t)
        sum += taps[t].weight * centre[offsets[t]];
      out[i] = std::fabs(sum);
    }
  });
  return out;
}

// Adding layer k settles whether layer k - 1 was a peak, since that needs the value after it. For
// focus values 1, 3, 2 the third call offers 3 at index 1 with neighbours 1 and 2.
void fold_focus_layer(FocusPeakStates &states, std::span<const float> focus_plane) {
  const std::uint32_t k = states.folded;
  const auto count = Index(states.records.size());
  (void)base::parallel_bands(0, count, 4096, [&](Index i0, Index i1) {
    for (Index i = i0; i < i1; ++i) {
      FocusPeakState &s = states.records[std::size_t(i)];
      const float v = focus_plane[std::size_t(i)];
      // The first layer has no predecessor, so -1 stands in for it. From the third layer on, >= on
      // one side and < on the other make a plateau count once, at its last layer.
      if (k == 1 && v < s.last)
        offer_peak(s, s.last, 0, -1, v);
      else if (k >= 2 && v < s.last && s.last >= s.before_last)
        offer_peak(s, s.last, k - 1, s.before_last, v);
      s.sum += v;
      if (v < s.minimum)
        s.minimum = v;
      s.before_last = s.last;
      s.last = v;
    }
  });
  ++states.folded;
}

// The last layer has no successor to trigger its offer in fold_focus_layer, so it is offered here
// unless it is lower than the one before.
void finish_focus_fold(FocusPeakStates &states) {
  if (states.folded == 0)
    return;
  const std::uint32_t n = states.folded;
  for (FocusPeakState &s : states.records)
    if (n == 1 || s.last >= s.before_last)
      offer_peak(s, s.last, n - 1, n == 1 ? -1.0f : s.before_last, -1);
}

std::pair<float, float> peak_depth_and_confidence(const FocusPeakState &s, float inverse_count,
                                                  float noise_floor_scale, float noise_floor) {
  const float b = s.best;
  float offset = 0;
  // Fits a parabola to the logs of the peak and its two neighbours, which is exact for a Gaussian.
  // Values 1, 4, 2 give d = -2.08 and an offset of 0.17 towards the larger neighbour. A peak at
  // either end of the stack keeps its whole index.
  if (b > 0 && s.best_before >= 0 && s.best_after >= 0) {
    const float lm = std::log(std::max(s.best_before, 1e-12f)), l0 = std::log(b),
                lp = std::log(std::max(s.best_after, 1e-12f));
    const float d = lm - 2 * l0 + lp;
    if (d < 0)
      offset = std::clamp(0.5f * (lm - lp) / d, -0.5f, 0.5f);
  }
  const float depth = float(s.best_index) + offset;
  if (!(b > 0))
    return {depth, 0.0f};
  // Confidence is high when the peak stands well above both the stack's mean and the runner-up. A
  // best of 8, a mean of 2 and a second of 4 give 0.75 times 0.5, or 0.375.
  float confidence = std::clamp(1 - (s.sum * inverse_count) / b, 0.0f, 1.0f);
  if (s.second >= 0)
    confidence *= std::clamp(1 - s.second / b, 0.0f, 1.0f);
  // Peaks near the noise floor fade out: with a floor of 1 and a scale of 4, a best of 3 gives a
  // factor of 0.5.
  if (noise_floor_scale > 0 && noise_floor > 0)
    confidence *= std::clamp((b - noise_floor) / (noise_floor_scale * noise_floor), 0.0f, 1.0f);
  return {depth, confidence};
}

std::pair<std::vector<float>, std::vector<float>>
split_pairs(std::span<const std::pair<float, float>> pairs) {
  std::pair<std::vector<float>, std::vector<float>> out;
  out.first.reserve(pairs.size());
  out.second.reserve(pairs.size());
  for (const auto &[a, b] : pairs) {
    out.first.push_back(a);
    out.second.push_back(b);
  }
  return out;
}

DepthFromFocusResult depth_from_focus(std::span<const std::vector<float>> images,
                                      std::span<const float> guide, std::uint64_t width,
                                      std::uint64_t height, const DepthFromFocusParams &params) {
  const std::uint64_t size = width * height;
  DepthFromFocusResult result{Plane(size, 0.0f), Plane(size, 0.0f), width, height};
  const bool sized = std::all_of(images.begin(), images.end(),
                                 [&](const Plane &p) { return p.size() == guide.size(); });
  // Empty or mismatched input returns zero depth and confidence at the requested size. Later steps
  // rely on this test, as images.size() - 1 and sampled_rank need non-empty input.
  if (width == 0 || height == 0 || images.empty() || guide.size() != size || !sized)
    return result;
  const std::uint64_t factor = std::uint64_t(1)
                               << std::min<std::uint64_t>(params.downscale_log2, 8);
  ReducedPlane g = box_downsample_plane(guide, width, height, factor);
  const auto w = Index(g.width), h = Index(g.height);
  const std::size_t cells = g.plane.size();
  std::optional<GuidedFilter> focus_filter;
  if (params.focus_filter_radius != 0)
    focus_filter = guided_filter_new(g.plane, g.width, g.height, params.focus_filter_radius,
                                     params.focus_filter_eps);
  const FocusPeakStates states = fold_stack(images, focus_filter ? &*focus_filter : nullptr, width,
                                            height, factor, params, cells);
  focus_filter.reset();

  // The noise floor is the median of the cells' lowest focus values, with a minimum that is not
  // finite counted as 0.
  const float floor = sampled_rank(
      cells,
      [&](std::size_t i) {
        const float v = states.records[i].minimum;
        return std::isfinite(v) ? v : 0.0f;
      },
      false);
  const float inverse_count = 1.0f / float(images.size());
  std::vector<std::pair<float, float>> pairs(cells);
  (void)base::parallel_bands(0, Index(cells), 4096, [&](Index i0, Index i1) {
    for (Index i = i0; i < i1; ++i)
      pairs[std::size_t(i)] = peak_depth_and_confidence(
          states.records[std::size_t(i)], inverse_count, params.noise_floor_scale, floor);
  });
  auto [raw_depth, confidence] = split_pairs(pairs);
  pairs = {};

  const Plane d1 = median3x3(raw_depth, w, h);
  const float p90 = sampled_rank(
      cells, [&](std::size_t i) { return confidence[i]; }, true);
  // Scales the sampled 90th percentile to 1: with p90 at 0.5, 0.25 becomes 0.5 and 0.8 is cut to
  // 1. A p90 near zero would blow up the division, so the values then stay as they are.
  if (p90 > 1e-6f)
    for (float &c : confidence)
      c = std::min(c / p90, 1.0f);
  const Plane s = smooth_depth(d1, confidence, g.plane, w, h, params);

  // This moves g.plane away, so smooth_depth has to run first; g.width and g.height remain usable.
  GuidedFilter final_filter = guided_filter_new(std::move(g.plane), g.width, g.height, 2, 0.01f);
  if (params.downscale_log2 != 0) {
    // The linear coefficients are upsampled instead of the depth, then applied to the full-size
    // guide, so depth edges follow the guide's own detail.
    const GuidedCoefficients ab = guided_filter_coefficients(final_filter, s);
    const Plane a = bilinear_upsample_plane(ab.mean_a, g.width, g.height, width, height, factor);
    const Plane b = bilinear_upsample_plane(ab.mean_b, g.width, g.height, width, height, factor);
    detail::for_each_index(size, [&](std::size_t i) { result.depth[i] = a[i] * guide[i] + b[i]; });
    result.confidence =
        bilinear_upsample_plane(confidence, g.width, g.height, width, height, factor);
  } else {
    result.depth = guided_filter_apply(final_filter, s);
    result.confidence = std::move(confidence);
  }
  const float top = float(images.size() - 1);
  detail::for_each_index(
      size, [&](std::size_t i) { result.depth[i] = std::clamp(result.depth[i], 0.0f, top); });
  return result;
}

} // namespace algo
