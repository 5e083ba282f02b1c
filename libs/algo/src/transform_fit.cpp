/*
 * Fits a 3 x 3 matrix that carries the x, y of point pairs onto their u, v, either directly by
 * least squares or robustly when some pairs are wrong. The robust path fits small random samples,
 * keeps the largest set of pairs that agrees with one of them, then refits to that whole set. Both
 * paths share the same model fits, and transfer_error decides agreement as well as the final rms.
 * Failure at any stage is reported as an empty optional.
 */
#include "algo/transform_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace algo {
namespace {

// The least squares shift is the mean of the displacements, so one pair is enough.
std::optional<Matrix3> fit_translation(std::span<const PointPair> pairs) {
  if (pairs.empty())
    return std::nullopt;
  double dx = 0, dy = 0;
  for (const PointPair &p : pairs)
    dx += p.u - p.x, dy += p.v - p.y;
  const double n = double(pairs.size());
  return Matrix3{1, 0, dx / n, 0, 1, dy / n, 0, 0, 1};
}

// Least squares rotation, scale and translation (the plane case of Umeyama's method).
std::optional<Matrix3> fit_similarity(std::span<const PointPair> pairs) {
  if (pairs.size() < 2)
    return std::nullopt;
  double mx = 0, my = 0, mu = 0, mv = 0;
  for (const PointPair &p : pairs)
    mx += p.x, my += p.y, mu += p.u, mv += p.v;
  const double n = double(pairs.size());
  mx /= n, my /= n, mu /= n, mv /= n;
  double a = 0, b = 0, spread = 0;
  for (const PointPair &p : pairs) {
    const double x = p.x - mx, y = p.y - my, u = p.u - mu, v = p.v - mv;
    // a and b sum the dot and cross products of the centred points; divided by spread they give
    // scale * cos and scale * sin. For (0,0)->(0,0) and (2,0)->(0,2), a = 0, b = 2 and spread = 2,
    // so c = 0 and s = 1, a quarter turn.
    a += x * u + y * v;
    b += x * v - y * u;
    spread += x * x + y * y;
  }
  // With all source points in one place, neither rotation nor scale is determined and the division
  // below would fail.
  if (spread < 1e-9)
    return std::nullopt;
  const double c = a / spread, s = b / spread;
  // The translation is chosen so that the source centroid lands exactly on the target centroid.
  return Matrix3{c, -s, mu - (c * mx - s * my), s, c, mv - (s * mx + c * my), 0, 0, 1};
}

// Moves the points' centroid to 0 and their mean distance to sqrt(2), which keeps the linear
// system of the homography well conditioned.
Matrix3 normalising(std::span<const PointPair> pairs, bool reference) {
  double cx = 0, cy = 0;
  for (const PointPair &p : pairs)
    cx += reference ? p.u : p.x, cy += reference ? p.v : p.y;
  cx /= double(pairs.size()), cy /= double(pairs.size());
  double spread = 0;
  for (const PointPair &p : pairs)
    spread += std::hypot((reference ? p.u : p.x) - cx, (reference ? p.v : p.y) - cy);
  spread /= double(pairs.size());
  // Coinciding points have no spread to scale by, so they are only shifted.
  const double k = spread > 1e-12 ? std::sqrt(2.0) / spread : 1;
  return {k, 0, -k * cx, 0, k, -k * cy, 0, 0, 1};
}

// Solves the n x n system in place (row-major, augmented column last); false when singular.
bool solve_linear(std::vector<double> &a, std::size_t n) {
  const std::size_t cols = n + 1;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r * cols + c]) > std::fabs(a[pivot * cols + c]))
        pivot = r;
    if (std::fabs(a[pivot * cols + c]) < 1e-12)
      return false;
    for (std::size_t k = 0; k < cols; ++k)
      std::swap(a[c * cols + k], a[pivot * cols + k]);
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c)
        continue;
      // The factor is taken before the inner loop, whose first step overwrites a[r * cols + c].
      // Columns left of c are already zero in the pivot row and can be skipped.
      const double f = a[r * cols + c] / a[c * cols + c];
      for (std::size_t k = c; k < cols; ++k)
        a[r * cols + k] -= f * a[c * cols + k];
    }
  }
  for (std::size_t r = 0; r < n; ++r)
    a[r * cols + n] /= a[r * cols + r];
  return true;
}

std::optional<Matrix3> fit_homography(std::span<const PointPair> pairs) {
  if (pairs.size() < 4)
    return std::nullopt;
  const Matrix3 tm = normalising(pairs, false), tr = normalising(pairs, true);
  // Normal equations of the eight unknowns with h22 = 1.
  std::vector<double> system(8 * 9, 0.0);
  for (const PointPair &p : pairs) {
    const double x = tm[0] * p.x + tm[2], y = tm[4] * p.y + tm[5];
    const double u = tr[0] * p.u + tr[2], v = tr[4] * p.v + tr[5];
    // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator makes it linear in
    // the unknowns; v gives the second row. Four pairs thus supply the eight equations needed.
    const std::array<std::array<double, 9>, 2> rows{
        {{x, y, 1, 0, 0, 0, -u * x, -u * y, u}, {0, 0, 0, x, y, 1, -v * x, -v * y, v}}};
    for (const auto &row : rows)
      for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 9; ++j)
          system[i * 9 + j] += row[i] * row[j];
  }
  if (!solve_linear(system, 8))
    return std::nullopt;
  Matrix3 hn{};
  for (std::size_t i = 0; i < 8; ++i)
    hn[i] = system[i * 9 + 8];
  hn[8] = 1;
  const auto tr_inverse = invert_matrix(tr);
  if (!tr_inverse)
    return std::nullopt;
  // hn relates normalised points, so the source is normalised first, then mapped, then taken back
  // to target coordinates.
  Matrix3 h = multiply_matrices(*tr_inverse, multiply_matrices(hn, tm));
  // The matrix is scaled to h[8] = 1, which is impossible when the source origin maps to infinity.
  if (std::fabs(h[8]) < 1e-12)
    return std::nullopt;
  for (double &value : h)
    value /= h[8];
  return h;
}

// A set whose fit would be unstable: points (nearly) on top of each other or on one line.
bool degenerate(std::span<const PointPair> sample) {
  for (std::size_t i = 0; i < sample.size(); ++i)
    for (std::size_t j = i + 1; j < sample.size(); ++j)
      if (std::hypot(sample[i].x - sample[j].x, sample[i].y - sample[j].y) < 2)
        return true;
  if (sample.size() < 3)
    return false;
  for (std::size_t i = 0; i < sample.size(); ++i)
    for (std::size_t j = i + 1; j < sample.size(); ++j)
      for (std::size_t k = j + 1; k < sample.size(); ++k) {
        // The cross product is twice the triangle's area. For (0,0), (10,0), (5,0.3) it is 10 *
        // 0.3 = 3, below 4, so the sample counts as a line.
        const double cross = (sample[j].x - sample[i].x) * (sample[k].y - sample[i].y) -
                             (sample[j].y - sample[i].y) * (sample[k].x - sample[i].x);
        if (std::fabs(cross) < 4)
          return true;
      }
  return false;
}

std::vector<std::size_t> inliers_of(const Matrix3 &m, std::span<const PointPair> pairs,
                                    double threshold) {
  std::vector<std::size_t> out;
  // transfer_error returns a squared distance, so the threshold is squared too.
  const double limit = threshold * threshold;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (transfer_error(m, pairs[i]) <= limit)
      out.push_back(i);
  return out;
}

} // namespace

// These sizes must not fall below the minimum that the matching fit accepts, or sampled fits would
// all be refused.
std::size_t model_sample_size(TransformModel model) noexcept {
  switch (model) {
  case TransformModel::Translation:
    return 1;
  case TransformModel::Similarity:
    return 2;
  default:
    return 4;
  }
}

std::optional<Matrix3> fit_transform(std::span<const PointPair> pairs, TransformModel model) {
  switch (model) {
  case TransformModel::Translation:
    return fit_translation(pairs);
  case TransformModel::Similarity:
    return fit_similarity(pairs);
  default:
    return fit_homography(pairs);
  }
}

// Squared distance between the mapped x, y and the measured u, v. A point with w not above zero
// has no usable image and gets infinity; the negated comparison also catches a NaN w.
double transfer_error(const Matrix3 &m, const PointPair &p) noexcept {
  const double w = m[6] * p.x + m[7] * p.y + m[8];
  if (!(w > 1e-12))
    return std::numeric_limits<double>::infinity();
  const double u = (m[0] * p.x + m[1] * p.y + m[2]) / w;
  const double v = (m[3] * p.x + m[4] * p.y + m[5]) / w;
  return (u - p.u) * (u - p.u) + (v - p.v) * (v - p.v);
}

std::optional<RobustFit> ransac_transform(std::span<const PointPair> pairs, TransformModel model,
                                          double threshold, std::size_t min_inliers,
                                          std::size_t iterations) {
  const std::size_t k = model_sample_size(model);
  // k is at least 1, so passing this test also guarantees that pairs.size() - 1 below does not
  // wrap.
  if (pairs.size() < std::max(k, min_inliers))
    return std::nullopt;
  // The fixed seed makes repeated calls with the same input draw the same samples.
  std::mt19937 random(0x5eed);
  std::uniform_int_distribution<std::size_t> pick(0, pairs.size() - 1);
  std::vector<std::size_t> best;
  std::vector<PointPair> sample(k);
  for (std::size_t it = 0; it < iterations; ++it) {
    for (std::size_t s = 0; s < k; ++s)
      sample[s] = pairs[pick(random)];
    if (degenerate(sample))
      continue;
    const auto m = fit_transform(sample, model);
    if (!m)
      continue;
    std::vector<std::size_t> agree = inliers_of(*m, pairs, threshold);
    // The strict comparison keeps the earliest of equally large sets.
    if (agree.size() > best.size())
      best = std::move(agree);
  }
  if (best.size() < min_inliers)
    return std::nullopt;
  RobustFit fit;
  // Two rounds of refitting to every agreeing pair, which may gather a few more.
  for (int round = 0; round < 2; ++round) {
    std::vector<PointPair> chosen;
    for (const std::size_t i : best)
      chosen.push_back(pairs[i]);
    const auto m = fit_transform(chosen, model);
    if (!m)
      return std::nullopt;
    fit.matrix = *m;
    // Inliers are measured again against the refitted matrix, so the set can shrink as well as
    // grow; falling below min_inliers rejects the fit. The last set therefore belongs to the
    // returned matrix.
    std::vector<std::size_t> agree = inliers_of(*m, pairs, threshold);
    if (agree.size() < min_inliers)
      return std::nullopt;
    best = std::move(agree);
  }
  fit.inliers = best;
  double squares = 0;
  for (const std::size_t i : best)
    squares += transfer_error(fit.matrix, pairs[i]);
  fit.rms = std::sqrt(squares / double(best.size()));
  return fit;
}

} // namespace algo
