/*
 * Smooths a plane of floats while following the edges of a guide plane, by fitting plane = a *
 * guide + b in a box window around each pixel. guided_filter_new does the work that depends on the
 * guide alone, so one filter can serve many planes of the same size. Every average goes through
 * box_mean_clipped, which sums along rows, then down columns, and scales by the inverse counts
 * from box_window_new.
 */
#include "algo/guided_filter.hpp"

#include "base/parallel.hpp"
#include "plane_loops.hpp"

#include <algorithm>

namespace algo {
namespace {

using Index = std::int64_t;

constexpr Index kRowGrain = 8;

// Sums of each row over [x - r, x + r] clipped to the row.
std::vector<float> row_sums(std::span<const float> plane, Index width, Index height, Index r) {
  std::vector<float> out(plane.size());
  (void)base::parallel_bands(0, height, kRowGrain, [&](Index y0, Index y1) {
    for (Index y = y0; y < y1; ++y) {
      const float *row = plane.data() + y * width;
      float *dst = out.data() + y * width;
      // Kept in double because values are added and later subtracted along the whole row, which
      // would build up rounding error in float.
      double sum = 0;
      for (Index x = 0; x < std::min(width, r + 1); ++x)
        sum += row[x];
      for (Index x = 0; x < width; ++x) {
        dst[x] = float(sum);
        // The sum is stored first, then slid to x + 1. With r = 1 and width 4 it starts as row[0]
        // + row[1], and the slide after x = 1 adds row[3] and drops row[0].
        if (x + r + 1 < width)
          sum += row[x + r + 1];
        if (x >= r)
          sum -= row[x - r];
      }
    }
  });
  return out;
}

} // namespace

BoxWindow box_window_new(std::uint64_t width, std::uint64_t height, std::uint64_t radius) {
  BoxWindow window{std::vector<float>(width * height), width, height, radius};
  const auto w = Index(width), h = Index(height);
  // A radius beyond the longer side already covers the plane, so clamping changes no count and
  // keeps y + r + 1 from overflowing.
  const Index r = Index(std::min<std::uint64_t>(radius, std::max(width, height)));
  (void)base::parallel_bands(0, h, kRowGrain, [&](Index y0, Index y1) {
    for (Index y = y0; y < y1; ++y) {
      const Index ny = std::min(h, y + r + 1) - std::max<Index>(0, y - r);
      for (Index x = 0; x < w; ++x) {
        const Index nx = std::min(w, x + r + 1) - std::max<Index>(0, x - r);
        // Windows shrink at the borders: with r = 1 a corner of a large plane has nx = ny = 2 and
        // gets 1/4, an inner pixel 1/9.
        window.inv_count[std::size_t(y * w + x)] = 1.0f / (float(nx) * float(ny));
      }
    }
  });
  return window;
}

std::vector<float> box_mean_clipped(const BoxWindow &window, std::span<const float> plane) {
  if (window.radius == 0)
    return {plane.begin(), plane.end()};
  const auto w = Index(window.width), h = Index(window.height);
  const Index r =
      Index(std::min<std::uint64_t>(window.radius, std::max(window.width, window.height)));
  const std::vector<float> rows = row_sums(plane, w, h, r);
  std::vector<float> out(plane.size());
  // Shared by the bands without locking, since a band touches only its own columns.
  std::vector<double> sums(std::size_t(w), 0.0);
  // Bands of columns, each walking down its own running sums.
  (void)base::parallel_bands(0, w, 256, [&](Index x0, Index x1) {
    for (Index y = 0; y < std::min(h, r + 1); ++y)
      for (Index x = x0; x < x1; ++x)
        sums[std::size_t(x)] += rows[std::size_t(y * w + x)];
    for (Index y = 0; y < h; ++y)
      for (Index x = x0; x < x1; ++x) {
        double &sum = sums[std::size_t(x)];
        const auto i = std::size_t(y * w + x);
        out[i] = float(sum) * window.inv_count[i];
        if (y + r + 1 < h)
          sum += rows[std::size_t((y + r + 1) * w + x)];
        if (y >= r)
          sum -= rows[std::size_t((y - r) * w + x)];
      }
  });
  return out;
}

GuidedFilter guided_filter_new(std::vector<float> guide, std::uint64_t width, std::uint64_t height,
                               std::uint64_t radius, float eps) {
  GuidedFilter filter;
  filter.window = box_window_new(width, height, radius);
  filter.eps = eps;
  filter.mean_guide = box_mean_clipped(filter.window, guide);
  std::vector<float> squares(guide.size());
  detail::for_each_index(guide.size(), [&](std::size_t i) { squares[i] = guide[i] * guide[i]; });
  filter.var_guide = box_mean_clipped(filter.window, squares);
  detail::for_each_index(filter.var_guide.size(), [&](std::size_t i) {
    // Mean of squares minus squared mean; rounding can push it just below zero on flat areas,
    // hence the clamp.
    filter.var_guide[i] =
        std::max(filter.var_guide[i] - filter.mean_guide[i] * filter.mean_guide[i], 0.0f);
  });
  filter.guide = std::move(guide);
  return filter;
}

GuidedCoefficients guided_filter_coefficients(const GuidedFilter &filter,
                                              std::span<const float> plane) {
  const std::size_t n = filter.guide.size();
  std::vector<float> a(n), b(n);
  // Here a is scratch for guide * plane; the fit below overwrites it once mean_gp has been taken.
  detail::for_each_index(n, [&](std::size_t i) { a[i] = filter.guide[i] * plane[i]; });
  const std::vector<float> mean_p = box_mean_clipped(filter.window, plane);
  const std::vector<float> mean_gp = box_mean_clipped(filter.window, a);
  detail::for_each_index(n, [&](std::size_t i) {
    // Covariance over variance plus eps: 0.30 - 0.5 * 0.5 = 0.05 over 0.05 + 0.05 gives a = 0.5,
    // and b = 0.5 - 0.25 = 0.25. A larger eps pulls a towards 0 and the result towards the local
    // mean.
    a[i] = (mean_gp[i] - filter.mean_guide[i] * mean_p[i]) / (filter.var_guide[i] + filter.eps);
    b[i] = mean_p[i] - a[i] * filter.mean_guide[i];
  });
  return {box_mean_clipped(filter.window, a), box_mean_clipped(filter.window, b)};
}

std::vector<float> guided_filter_apply(const GuidedFilter &filter, std::span<const float> plane) {
  GuidedCoefficients c = guided_filter_coefficients(filter, plane);
  detail::for_each_index(c.mean_a.size(), [&](std::size_t i) {
    c.mean_a[i] = c.mean_a[i] * filter.guide[i] + c.mean_b[i];
  });
  // A member of a local is not moved implicitly, so std::move avoids copying the plane.
  return std::move(c.mean_a);
}

} // namespace algo
