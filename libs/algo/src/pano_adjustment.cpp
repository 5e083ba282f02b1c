/*
 * Refines the placement of panorama images by damped least squares (Levenberg-Marquardt), so that
 * matching points of two images land on the same canvas spot. The unknowns share one flat vector:
 * a block per free image, then the lens coefficient if it is corrected, then the logarithm of the
 * focal length if it is refined. cameras_from_params decodes it, pano_residuals measures the
 * mismatches, and adjust_panorama differentiates, solves and tries steps until the cost stops
 * falling. append_model_parameters and model_matrix must keep the same order within a block.
 */
#include "algo/pano_adjustment.hpp"

#include "algo/linear_solve.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

constexpr int kMaxIterations = 40;
constexpr int kMaxAttempts = 8;

// A similarity stores a, b, tx, ty for the rows (a, -b, tx) and (b, a, ty). A homography's last
// entry is fixed at 1, which leaves eight unknowns.
Matrix3 model_matrix(TransformModel model, const double *q) noexcept {
  switch (model) {
  case TransformModel::Translation:
    return {1, 0, q[0], 0, 1, q[1], 0, 0, 1};
  case TransformModel::Similarity:
    return {q[0], -q[1], q[2], q[1], q[0], q[3], 0, 0, 1};
  case TransformModel::Homography:
    break;
  }
  return {q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 1};
}

double sum_of_squares(const std::vector<double> &r) {
  double sum = 0;
  for (const double v : r)
    sum += v * v;
  return sum;
}

std::vector<std::vector<double>> jacobian(const PanoAdjustment &problem,
                                          const std::vector<double> &params, std::size_t count) {
  // Sized up front, so that each band writes only its own columns and needs no lock.
  std::vector<std::vector<double>> columns(params.size());
  (void)base::parallel_bands(0, std::int64_t(params.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (auto j = std::size_t(begin); j < std::size_t(end); ++j)
                                 columns[j] = residual_jacobian_column(problem, params, j, count);
                             });
  return columns;
}

// N = J^T J and g = -J^T r.
void normal_equations(const std::vector<std::vector<double>> &columns, const std::vector<double> &r,
                      std::vector<double> &n, std::vector<double> &g) {
  const std::size_t p = columns.size();
  n.assign(p * p, 0.0);
  g.assign(p, 0.0);
  for (std::size_t a = 0; a < p; ++a) {
    // The matrix is symmetric, so only the upper half is summed and then mirrored.
    for (std::size_t b = a; b < p; ++b) {
      double sum = 0;
      for (std::size_t i = 0; i < r.size(); ++i)
        sum += columns[a][i] * columns[b][i];
      n[a * p + b] = n[b * p + a] = sum;
    }
    double sum = 0;
    for (std::size_t i = 0; i < r.size(); ++i)
      sum += columns[a][i] * r[i];
    g[a] = -sum;
  }
}

} // namespace

std::size_t model_parameter_count(TransformModel model) noexcept {
  switch (model) {
  case TransformModel::Translation:
    return 2;
  case TransformModel::Similarity:
    return 4;
  case TransformModel::Homography:
    break;
  }
  return 8;
}

// The matrix is first scaled to make its last entry 1, so transform[8] must not be 0. As a
// similarity, {2, 0, 10, 0, 2, 6, 0, 0, 2} appends 1, 0, 5, 3.
void append_model_parameters(TransformModel model, const Matrix3 &transform,
                             std::vector<double> &params) {
  Matrix3 t = transform;
  for (double &v : t)
    v /= transform[8];
  switch (model) {
  case TransformModel::Translation:
    params.insert(params.end(), {t[2], t[5]});
    return;
  case TransformModel::Similarity:
    params.insert(params.end(), {t[0], t[3], t[2], t[5]});
    return;
  case TransformModel::Homography:
    params.insert(params.end(), t.begin(), t.begin() + 8);
    return;
  }
}

std::vector<PanoCamera> cameras_from_params(const PanoAdjustment &problem,
                                            const std::vector<double> &params) {
  const std::size_t d = model_parameter_count(problem.model);
  // With a similarity and three free images, the blocks fill params[0] to params[11], the lens
  // coefficient is params[12] and the log focal length follows at params[13].
  const std::size_t lens_at = d * problem.free.size();
  PanoCamera shared;
  // Solving for the logarithm means that no step can turn the focal length negative.
  shared.focal = problem.refine_focal ? std::exp(params.back()) : problem.focal0;
  shared.radial_k = problem.geometric_correction ? params[lens_at] : 0;
  shared.projection = problem.projection;
  std::vector<PanoCamera> cameras(problem.centers.size(), shared);
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    cameras[i].center = problem.centers[i];
    // Images that are neither the reference nor free stay Unplaced. Free images are written last,
    // so the parameters win if the reference is also listed as free.
    cameras[i].projection = PanoProjection::Unplaced;
  }
  if (problem.reference < cameras.size()) {
    cameras[problem.reference].homography = problem.reference_transform;
    cameras[problem.reference].projection = problem.projection;
  }
  for (std::size_t p = 0; p < problem.free.size(); ++p) {
    PanoCamera &camera = cameras[problem.free[p]];
    camera.homography = model_matrix(problem.model, &params[d * p]);
    camera.projection = problem.projection;
  }
  return cameras;
}

std::vector<double> pano_residuals(const PanoAdjustment &problem,
                                   const std::vector<double> &params) {
  const std::vector<PanoCamera> cameras = cameras_from_params(problem, params);
  std::vector<double> r;
  for (const PanoCorrespondences &set : problem.correspondences) {
    const PanoCamera &a = cameras[set.first], &b = cameras[set.second];
    // Which pairs are skipped depends on the problem and not on params, so the number of residuals
    // is the same for any parameters. The finite differences rely on that.
    if (a.projection == PanoProjection::Unplaced || b.projection == PanoProjection::Unplaced)
      continue;
    const std::size_t n = std::min(set.first_points.size(), set.second_points.size());
    for (std::size_t k = 0; k < n; ++k) {
      const auto p = pano_source_to_canvas(a, set.first_points[k][0], set.first_points[k][1]);
      const auto q = pano_source_to_canvas(b, set.second_points[k][0], set.second_points[k][1]);
      r.push_back(p[0] - q[0]);
      r.push_back(p[1] - q[1]);
    }
  }
  // These two extra residuals hold the lens coefficient near 0 and the focal length near focal0. A
  // coefficient of 0.05 costs as much as a mismatch of one canvas unit.
  if (problem.geometric_correction)
    r.push_back(20 * params[model_parameter_count(problem.model) * problem.free.size()]);
  if (problem.refine_focal)
    r.push_back(2 * (params.back() - std::log(problem.focal0)));
  return r;
}

std::vector<double> residual_jacobian_column(const PanoAdjustment &problem,
                                             const std::vector<double> &params, std::size_t index,
                                             std::size_t count) {
  // The step grows with the parameter: 1e-6 at 0, about 5e-4 at 500. Differencing to both sides
  // cancels the second-order error, at the price of two residual evaluations per column.
  const double h = (std::fabs(params[index]) + 1) * 1e-6;
  std::vector<double> plus = params, minus = params;
  plus[index] += h;
  minus[index] -= h;
  const std::vector<double> rp = pano_residuals(problem, plus), rm = pano_residuals(problem, minus);
  std::vector<double> column(count);
  for (std::size_t i = 0; i < count; ++i)
    column[i] = (rp[i] - rm[i]) / (2 * h);
  return column;
}

PanoAdjusted adjust_panorama(const PanoAdjustment &problem, std::vector<double> params) {
  std::vector<double> r = pano_residuals(problem, params);
  // With nothing to move, the caller still gets the residuals of the input.
  if (params.empty() || problem.free.empty())
    return {std::move(params), std::move(r)};
  const std::size_t p = params.size();
  double cost = sum_of_squares(r);
  double lambda = 0.001;
  std::vector<double> n, g;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    normal_equations(jacobian(problem, params, r.size()), r, n, g);
    bool stepped = false;
    double stepped_cost = cost;
    for (int attempt = 0; attempt < kMaxAttempts && !stepped; ++attempt) {
      std::vector<double> a = n;
      // A larger lambda shortens the step and turns it towards steepest descent. The 1e-9 gives
      // some damping even to a parameter with a zero diagonal, which would otherwise leave the
      // system singular.
      for (std::size_t k = 0; k < p; ++k)
        a[k * p + k] = n[k * p + k] + lambda * (n[k * p + k] + 1e-9);
      if (const auto delta = solve_linear_system(p, std::move(a), g)) {
        std::vector<double> next = params;
        for (std::size_t k = 0; k < p; ++k)
          next[k] += (*delta)[k];
        std::vector<double> next_r = pano_residuals(problem, next);
        const double next_cost = sum_of_squares(next_r);
        // Only a strict drop is accepted, so the result is never worse than the input, and a NaN
        // cost counts as a failed try.
        if (next_cost < cost) {
          params = std::move(next);
          r = std::move(next_r);
          stepped_cost = next_cost;
          stepped = true;
          continue;
        }
      }
      // Reached when the solve failed or the step did not help. An accepted step jumps past it,
      // and the loop then ends because stepped is set.
      lambda *= 10;
    }
    if (!stepped)
      break;
    lambda = std::max(0.3 * lambda, 1e-9);
    // The gain must exceed 1e-10 of the cost to go on: at a cost of 100, more than 1e-8. The step
    // just accepted is kept either way.
    const double floor = r.empty() ? 1e-22 : 1e-10 * std::max(stepped_cost, 1e-12);
    if (cost - stepped_cost <= floor)
      break;
    cost = stepped_cost;
  }
  return {std::move(params), std::move(r)};
}

} // namespace algo
