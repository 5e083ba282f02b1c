/*
 * Finds corner points in a luma image and matches such points between two images. detect_features
 * blurs the image, scores corners with harris, keeps at most one peak per grid cell, and gives
 * each an angle and a descriptor sampled along that angle. Points whose surroundings touch
 * low-weight pixels are dropped. match_features then compares descriptors by squared distance and
 * keeps pairs that choose each other and clearly beat the next best candidate.
 */
#include "algo/feature_points.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace algo {
namespace {

constexpr std::int32_t cell = 16;
// The descriptor grid reaches 7 pixels from the corner, turned up to 7 x sqrt(2); the
// bilinear taps one more.
constexpr std::int32_t reach = 12;
constexpr std::int32_t orientation_radius = 7;

struct Plane {
  std::vector<float> v;
  std::int32_t w = 0, h = 0;
  // Coordinates outside the plane read the nearest edge pixel, so callers may step over the
  // border.
  float at(std::int32_t x, std::int32_t y) const noexcept {
    x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
    return v[std::size_t(y) * std::size_t(w) + std::size_t(x)];
  }
};

std::vector<float> gaussian_taps(double sigma) {
  // Three sigmas to each side: sigma 1 gives 7 taps and 1.5 gives 11. Dividing by the sum keeps
  // flat areas at their value.
  const int radius = int(std::ceil(3 * sigma));
  std::vector<float> taps(std::size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += taps[std::size_t(i + radius)] = float(std::exp(-i * i / (2 * sigma * sigma)));
  for (float &t : taps)
    t = float(t / sum);
  return taps;
}

// Separable Gaussian with the edge pixels repeated.
Plane blurred(const Plane &in, double sigma) {
  const std::vector<float> taps = gaussian_taps(sigma);
  const int radius = int(taps.size() / 2);
  Plane across{std::vector<float>(in.v.size()), in.w, in.h}, out = across;
  const auto rows = [&](const Plane &src, Plane &dst, bool horizontal) {
    (void)base::parallel_bands(0, in.h, 16, [&](std::int64_t y0, std::int64_t y1) {
      for (auto y = std::int32_t(y0); y < y1; ++y)
        for (std::int32_t x = 0; x < in.w; ++x) {
          float sum = 0;
          for (int k = -radius; k <= radius; ++k)
            sum +=
                taps[std::size_t(k + radius)] * (horizontal ? src.at(x + k, y) : src.at(x, y + k));
          dst.v[std::size_t(y) * std::size_t(in.w) + std::size_t(x)] = sum;
        }
    });
  };
  // The second pass reads across in neighbouring rows, so the first has to be finished for the
  // whole plane.
  rows(in, across, true);
  rows(across, out, false);
  return out;
}

// The Harris response det - 0.04 trace^2 of the smoothed structure tensor.
Plane harris(const Plane &smooth) {
  const std::size_t n = smooth.v.size();
  Plane xx{std::vector<float>(n), smooth.w, smooth.h}, yy = xx, xy = xx;
  (void)base::parallel_bands(0, smooth.h, 16, [&](std::int64_t y0, std::int64_t y1) {
    for (auto y = std::int32_t(y0); y < y1; ++y)
      for (std::int32_t x = 0; x < smooth.w; ++x) {
        const float gx = 0.5f * (smooth.at(x + 1, y) - smooth.at(x - 1, y));
        const float gy = 0.5f * (smooth.at(x, y + 1) - smooth.at(x, y - 1));
        const std::size_t i = std::size_t(y) * std::size_t(smooth.w) + std::size_t(x);
        xx.v[i] = gx * gx, yy.v[i] = gy * gy, xy.v[i] = gx * gy;
      }
  });
  const Plane sxx = blurred(xx, 1.5), syy = blurred(yy, 1.5), sxy = blurred(xy, 1.5);
  Plane response{std::vector<float>(n), smooth.w, smooth.h};
  // The response is positive where gradients are strong in two directions and negative along a
  // plain edge: tensor eigenvalues 1 and 1 give 0.84, while 1 and 0 give -0.04.
  for (std::size_t i = 0; i < n; ++i) {
    const float trace = sxx.v[i] + syy.v[i];
    response.v[i] = sxx.v[i] * syy.v[i] - sxy.v[i] * sxy.v[i] - 0.04f * trace * trace;
  }
  return response;
}

// Counts of pixels with weight at most 0.5, summed over every rectangle from the origin.
struct Excluded {
  std::vector<std::uint32_t> sums; // (w + 1) x (h + 1)
  std::int32_t w = 0;
  Excluded(const LumaImage &image) : w(std::int32_t(image.width)) {
    const std::size_t stride = image.width + 1;
    sums.assign(stride * (image.height + 1), 0);
    for (std::size_t y = 0; y < image.height; ++y)
      for (std::size_t x = 0; x < image.width; ++x)
        sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + sums[(y + 1) * stride + x] -
                                         sums[y * stride + x] +
                                         (image.weight[y * image.width + x] > 0.5f ? 0u : 1u);
  }
  // x1 and y1 are exclusive. The four lookups give the count within the rectangle, and unsigned
  // wrap-around in between cancels out.
  bool any(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) const noexcept {
    const auto at = [&](std::int32_t x, std::int32_t y) {
      return sums[std::size_t(y) * std::size_t(w + 1) + std::size_t(x)];
    };
    return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) != 0;
  }
};

// The angle from the centre to the brightness centroid of a round patch. A disc is used because a
// square's corners would favour some directions as the image turns.
float orientation(const Plane &smooth, std::int32_t cx, std::int32_t cy) {
  double m10 = 0, m01 = 0;
  for (std::int32_t dy = -orientation_radius; dy <= orientation_radius; ++dy)
    for (std::int32_t dx = -orientation_radius; dx <= orientation_radius; ++dx)
      if (dx * dx + dy * dy <= orientation_radius * orientation_radius) {
        const double v = smooth.at(cx + dx, cy + dy);
        m10 += dx * v, m01 += dy * v;
      }
  return float(std::atan2(m01, m10));
}

float bilinear(const Plane &p, float x, float y) {
  // floor, unlike a cast, rounds negative coordinates down, so tx and ty stay fractions between 0
  // and 1.
  const auto x0 = std::int32_t(std::floor(x)), y0 = std::int32_t(std::floor(y));
  const float tx = x - float(x0), ty = y - float(y0);
  return (p.at(x0, y0) * (1 - tx) + p.at(x0 + 1, y0) * tx) * (1 - ty) +
         (p.at(x0, y0 + 1) * (1 - tx) + p.at(x0 + 1, y0 + 1) * tx) * ty;
}

// False when the patch is flat: it holds nothing to match.
bool describe(const Plane &smooth, FeaturePoint &point, std::int32_t cx, std::int32_t cy) {
  const float c = std::cos(point.angle), s = std::sin(point.angle);
  float mean = 0;
  for (std::size_t j = 0; j < 8; ++j)
    for (std::size_t i = 0; i < 8; ++i) {
      // The 8 by 8 grid has a spacing of 2 pixels, so offsets run from -7 to 7. Turning it by the
      // point's angle makes the samples follow a rotated image.
      const float ox = (float(i) - 3.5f) * 2, oy = (float(j) - 3.5f) * 2;
      const float v = bilinear(smooth, float(cx) + c * ox - s * oy, float(cy) + s * ox + c * oy);
      point.descriptor[j * 8 + i] = v;
      mean += v;
    }
  mean /= float(feature_descriptor_size);
  float norm = 0;
  // Removing the mean cancels a brightness shift and dividing by the length cancels a contrast
  // change. A nearly flat patch has no usable length and is rejected before that division.
  for (float &v : point.descriptor) {
    v -= mean;
    norm += v * v;
  }
  if (norm < 1e-8f)
    return false;
  norm = std::sqrt(norm);
  for (float &v : point.descriptor)
    v /= norm;
  return true;
}

} // namespace

std::vector<FeaturePoint> detect_features(const LumaImage &image, std::size_t max_points) {
  const auto w = std::int32_t(image.width), h = std::int32_t(image.height);
  if (w <= 2 * reach || h <= 2 * reach)
    return {};
  const Plane smooth = blurred({image.luma, w, h}, 1.0);
  const Plane response = harris(smooth);
  const Excluded excluded(image);
  float strongest = 0;
  for (const float r : response.v)
    strongest = std::max(strongest, r);
  // Corners weaker than a thousandth of the strongest are ignored, and the absolute minimum keeps
  // a blank image from producing points.
  const float floor = std::max(strongest * 0.001f, 1e-10f);
  std::vector<FeaturePoint> points;
  for (std::int32_t gy = reach; gy < h - reach; gy += cell)
    for (std::int32_t gx = reach; gx < w - reach; gx += cell) {
      float best = floor;
      std::int32_t bx = -1, by = -1;
      for (std::int32_t y = gy; y < std::min(gy + cell, h - reach); ++y)
        for (std::int32_t x = gx; x < std::min(gx + cell, w - reach); ++x) {
          const float r = response.at(x, y);
          if (r <= best)
            continue;
          // A peak must be strictly above its eight neighbours, which may lie in the next cell, so
          // a plateau of equal values yields no point.
          bool peak = true;
          for (std::int32_t dy = -1; dy <= 1 && peak; ++dy)
            for (std::int32_t dx = -1; dx <= 1 && peak; ++dx)
              peak = (dx == 0 && dy == 0) || response.at(x + dx, y + dy) < r;
          if (peak)
            best = r, bx = x, by = y;
        }
      // The window is 25 by 25 pixels and stays inside the image because bx and by keep reach
      // pixels from the border. A cell whose best corner fails gives no point; the next best is
      // not tried.
      if (bx < 0 || excluded.any(bx - reach, by - reach, bx + reach + 1, by + reach + 1))
        continue;
      FeaturePoint point;
      point.x = float(bx) + 0.5f, point.y = float(by) + 0.5f, point.score = best;
      point.angle = orientation(smooth, bx, by);
      if (describe(smooth, point, bx, by))
        points.push_back(point);
    }
  // Strongest first; equal scores keep the scan order (row of cells, then column).
  std::sort(points.begin(), points.end(), [](const FeaturePoint &a, const FeaturePoint &b) {
    return a.score != b.score ? a.score > b.score : a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  if (points.size() > max_points)
    points.resize(max_points);
  return points;
}

std::vector<FeatureMatch> match_features(const std::vector<FeaturePoint> &moving,
                                         const std::vector<FeaturePoint> &reference, float ratio) {
  const auto distance = [](const FeaturePoint &a, const FeaturePoint &b) {
    float d = 0;
    for (std::size_t k = 0; k < feature_descriptor_size; ++k)
      d += (a.descriptor[k] - b.descriptor[k]) * (a.descriptor[k] - b.descriptor[k]);
    return d;
  };
  // With a single candidate, second stays infinite, so the ratio test in the match loop has
  // nothing to reject it with.
  struct Nearest {
    std::size_t index = 0;
    float best = std::numeric_limits<float>::infinity();
    float second = std::numeric_limits<float>::infinity();
  };
  const auto nearest_all = [&](const std::vector<FeaturePoint> &from,
                               const std::vector<FeaturePoint> &to) {
    std::vector<Nearest> out(from.size());
    (void)base::parallel_bands(0, std::int64_t(from.size()), 32,
                               [&](std::int64_t i0, std::int64_t i1) {
                                 for (auto i = std::size_t(i0); i < std::size_t(i1); ++i)
                                   for (std::size_t j = 0; j < to.size(); ++j) {
                                     const float d = distance(from[i], to[j]);
                                     Nearest &n = out[i];
                                     // The strict comparison lets the lowest index win a tie, and
                                     // the tied distance then becomes second.
                                     if (d < n.best)
                                       n.second = n.best, n.best = d, n.index = j;
                                     else if (d < n.second)
                                       n.second = d;
                                   }
                               });
    return out;
  };
  const std::vector<Nearest> forward = nearest_all(moving, reference);
  const std::vector<Nearest> backward = nearest_all(reference, moving);
  std::vector<FeatureMatch> matches;
  for (std::size_t i = 0; i < forward.size(); ++i) {
    const Nearest &n = forward[i];
    // The pair must be mutual, and the ratio is squared because distances are: with a ratio of 0.8
    // and a second of 1.0, best must be under 0.64. The empty test comes first, as backward would
    // otherwise be indexed with no entries.
    if (reference.empty() || backward[n.index].index != i || !(n.best < ratio * ratio * n.second))
      continue;
    matches.push_back({i, n.index, n.best});
  }
  return matches;
}

} // namespace algo
