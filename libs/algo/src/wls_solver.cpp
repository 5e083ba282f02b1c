/*
 * Smooths a plane while staying close to its data, by solving a linear system with a data weight
 * per pixel and an edge weight between neighbours. A problem is built first, which creates a
 * pyramid of ever coarser levels, then data weights are set, and only then can it be solved. The
 * solver starts from a fast separable smoothing and improves it by conjugate gradients, with one
 * multigrid V-cycle as preconditioner in each step. The levels hold the working planes, so solving
 * changes the problem and one problem must not be solved from two threads at once.
 */
#include "algo/wls_solver.hpp"

#include "base/parallel.hpp"
#include "plane_loops.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

using Index = std::int64_t;

constexpr float kJacobiDamping = 0.8f;
constexpr int kCoarsestSweeps = 31;
constexpr int kMaxIterations = 200;
// Compared with the residual's length divided by that of the right-hand side.
constexpr double kTolerance = 1e-5;
constexpr float kMinPivot = 1e-12f;

// Rows may run in parallel, so fn must write only to its own row.
template <class Fn> void for_rows(std::uint64_t height, Fn &&fn) {
  (void)base::parallel_bands(0, Index(height), 8, [&](Index y0, Index y1) {
    for (Index y = y0; y < y1; ++y)
      fn(y);
  });
}

// (A x)_i = c_i x_i + sum over existing neighbours j of W_ij (x_i - x_j).
void apply_matrix(const WlsLevel &level, std::span<const float> x, std::span<float> out) {
  const auto w = Index(level.width), h = Index(level.height);
  for_rows(level.height, [&](Index y) {
    for (Index px = 0; px < w; ++px) {
      const auto i = std::size_t(y * w + px);
      const float xi = x[i];
      float sum = level.data_weight[i] * xi;
      if (px + 1 < w)
        sum += level.weight_x[i] * (xi - x[i + 1]);
      if (px > 0)
        sum += level.weight_x[i - 1] * (xi - x[i - 1]);
      if (y + 1 < h)
        sum += level.weight_y[i] * (xi - x[i + std::size_t(w)]);
      if (y > 0)
        sum += level.weight_y[i - std::size_t(w)] * (xi - x[i - std::size_t(w)]);
      out[i] = sum;
    }
  });
}

// Sums of 2 x 2 blocks of a fine plane, clipped at the border.
void restrict_sum(std::span<const float> fine, Index fw, Index fh, std::span<float> coarse,
                  Index cw, std::uint64_t ch) {
  for_rows(ch, [&](Index y) {
    for (Index x = 0; x < cw; ++x) {
      float sum = 0;
      for (Index fy = 2 * y; fy < std::min(fh, 2 * y + 2); ++fy)
        for (Index fx = 2 * x; fx < std::min(fw, 2 * x + 2); ++fx)
          sum += fine[std::size_t(fy * fw + fx)];
      coarse[std::size_t(y * cw + x)] = sum;
    }
  });
}

WlsLevel coarser_level(const WlsLevel &fine) {
  // Halves are rounded up, so a width of 5 becomes 3 and the last block is one pixel wide.
  WlsLevel coarse = wls_level_new(fine.width - fine.width / 2, fine.height - fine.height / 2);
  const auto fw = Index(fine.width), fh = Index(fine.height), cw = Index(coarse.width),
             chh = Index(coarse.height);
  for_rows(coarse.height, [&](Index y) {
    for (Index x = 0; x < cw; ++x) {
      float wx = 0, wy = 0;
      if (x + 1 < cw)
        for (Index fy = 2 * y; fy < std::min(fh, 2 * y + 2); ++fy)
          wx += fine.weight_x[std::size_t(fy * fw + 2 * x + 1)];
      if (y + 1 < chh)
        for (Index fx = 2 * x; fx < std::min(fw, 2 * x + 2); ++fx)
          wy += fine.weight_y[std::size_t((2 * y + 1) * fw + fx)];
      coarse.weight_x[std::size_t(y * cw + x)] = wx;
      coarse.weight_y[std::size_t(y * cw + x)] = wy;
    }
  });
  return coarse;
}

// The diagonal depends on the data weights, so this must run again whenever they change.
void update_inverse_diagonal(WlsLevel &level) {
  const auto w = Index(level.width);
  for_rows(level.height, [&](Index y) {
    for (Index x = 0; x < w; ++x) {
      const auto i = std::size_t(y * w + x);
      float d = level.data_weight[i] + level.weight_x[i] + level.weight_y[i];
      if (x > 0)
        d += level.weight_x[i - 1];
      if (y > 0)
        d += level.weight_y[i - std::size_t(w)];
      level.inv_diagonal[i] = 1.0f / std::max(d, kMinPivot);
    }
  });
}

float bounded_pivot(float den) { return std::fabs(den) < kMinPivot ? kMinPivot : den; }

// One tridiagonal solve per line of length m: data weights `c` (all 1 when empty) and edge
// weights lambda * e between i and i + 1.
void solve_lines(std::vector<float> &u, std::span<const float> c, std::span<const float> e, Index m,
                 std::uint64_t lines, float lambda) {
  (void)base::parallel_bands(0, Index(lines), 8, [&](Index l0, Index l1) {
    // Scratch is allocated per band, so bands share nothing and lines within one reuse it.
    std::vector<float> cp(static_cast<std::size_t>(m)), dp(static_cast<std::size_t>(m));
    for (Index l = l0; l < l1; ++l) {
      float *f = u.data() + l * m;
      const float *edge = e.data() + l * m;
      const auto weight = [&](Index i) { return c.empty() ? 1.0f : c[std::size_t(l * m + i)]; };
      // Forward elimination expresses each unknown through the next one. With unit weights, lambda
      // * edge = 1 and values 0, 3, it gives dp = 0, 2 and cp[0] = -0.5; going back yields 2, then
      // 0 + 0.5 * 2 = 1.
      float den = bounded_pivot(weight(0) + lambda * edge[0]);
      cp[0] = -lambda * edge[0] / den;
      dp[0] = weight(0) * f[0] / den;
      for (Index i = 1; i < m; ++i) {
        const float left = lambda * edge[i - 1], right = i + 1 < m ? lambda * edge[i] : 0.0f;
        den = bounded_pivot(left + right + weight(i) + left * cp[std::size_t(i - 1)]);
        cp[std::size_t(i)] = -right / den;
        dp[std::size_t(i)] = (weight(i) * f[i] + left * dp[std::size_t(i - 1)]) / den;
      }
      // Results replace the input only now, since the forward pass still needed the original
      // values.
      f[m - 1] = dp[std::size_t(m - 1)];
      for (Index i = m - 2; i >= 0; --i)
        f[i] = dp[std::size_t(i)] - cp[std::size_t(i)] * f[i + 1];
    }
  });
}

// The fast separable smoothing: three row-then-column rounds with a falling smoothness.
std::vector<float> initial_smoothing(const WlsProblem &problem, std::span<const float> data) {
  std::vector<float> u(data.begin(), data.end());
  const std::vector<float> wy_t = transpose_plane(problem.weight_y, problem.width, problem.height);
  for (int t = 1; t <= 3; ++t) {
    // The factors for t = 1, 2, 3 are 24/63, 6/63 and 1.5/63 of the smoothness, half of it in
    // total. The edge weights passed along are the unscaled ones, so smoothness enters only here.
    const float lambda = problem.smoothness * 1.5f * std::pow(4.0f, float(3 - t)) / 63.0f;
    // The data weights steer only the first row pass, letting weakly weighted pixels take values
    // from their neighbours. Later passes treat the already smoothed values alike.
    const std::span<const float> c =
        t == 1 ? std::span<const float>(problem.levels[0].data_weight) : std::span<const float>();
    solve_lines(u, c, problem.weight_x, Index(problem.width), problem.height, lambda);
    // Transposing turns columns into contiguous lines, so the same line solver serves both
    // directions.
    std::vector<float> ut = transpose_plane(u, problem.width, problem.height);
    solve_lines(ut, {}, wy_t, Index(problem.height), problem.width, lambda);
    u = transpose_plane(ut, problem.height, problem.width);
  }
  return u;
}

// Accumulates in double, as float sums over a large plane would lose the small terms.
double dot(std::span<const float> a, std::span<const float> b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += double(a[i]) * double(b[i]);
  return sum;
}

} // namespace

WlsLevel wls_level_new(std::uint64_t width, std::uint64_t height) {
  const std::vector<float> zeros(width * height, 0.0f);
  return {zeros, zeros, zeros, zeros, zeros, zeros, zeros, width, height};
}

// Both weight planes need width * height entries. The unscaled planes stay in the problem for the
// initial smoothing, while level 0 gets copies multiplied by smoothness. An empty plane yields no
// levels, which the other calls test for.
WlsProblem wls_problem_new(std::vector<float> weight_x, std::vector<float> weight_y,
                           std::uint64_t width, std::uint64_t height, float smoothness) {
  WlsProblem problem{std::move(weight_x), std::move(weight_y), {}, width, height, smoothness};
  if (width == 0 || height == 0)
    return problem;
  WlsLevel finest = wls_level_new(width, height);
  for (std::size_t i = 0; i < finest.weight_x.size(); ++i) {
    finest.weight_x[i] = smoothness * problem.weight_x[i];
    finest.weight_y[i] = smoothness * problem.weight_y[i];
  }
  problem.levels.push_back(std::move(finest));
  // Halving stops once both sides are at most 16: 100 x 40 gives 50 x 20, 25 x 10 and 13 x 5, four
  // levels in all.
  while (std::max(problem.levels.back().width, problem.levels.back().height) >= 17)
    problem.levels.push_back(coarser_level(problem.levels.back()));
  return problem;
}

void wls_set_data_weights(WlsProblem &problem, std::span<const float> weights) {
  if (problem.levels.empty())
    return;
  std::vector<float> &finest = problem.levels[0].data_weight;
  // NaN and negative weights count as 0. The small addition keeps every data weight positive;
  // without it, an all-zero weight plane would leave the overall brightness undetermined and the
  // matrix singular.
  for (std::size_t i = 0; i < finest.size(); ++i)
    finest[i] = (std::isnan(weights[i]) ? 0.0f : std::max(weights[i], 0.0f)) + 1e-4f;
  // Goes from fine to coarse, because a level's diagonal needs the data weights that the previous
  // step summed into it.
  for (std::size_t k = 0; k < problem.levels.size(); ++k) {
    WlsLevel &level = problem.levels[k];
    update_inverse_diagonal(level);
    if (k + 1 < problem.levels.size()) {
      WlsLevel &next = problem.levels[k + 1];
      restrict_sum(level.data_weight, Index(level.width), Index(level.height), next.data_weight,
                   Index(next.width), next.height);
    }
  }
}

void wls_jacobi_sweep(WlsLevel &level) {
  // scratch first holds A x for the old solution and then the new values, so no pixel sees a
  // half-updated neighbour. The swap makes them current and leaves the old solution in scratch.
  apply_matrix(level, level.solution, level.scratch);
  const auto w = Index(level.width);
  for_rows(level.height, [&](Index y) {
    for (Index x = 0; x < w; ++x) {
      const auto i = std::size_t(y * w + x);
      level.scratch[i] = level.solution[i] + (level.rhs[i] - level.scratch[i]) *
                                                 (kJacobiDamping * level.inv_diagonal[i]);
    }
  });
  std::swap(level.scratch, level.solution);
}

// Approximately solves for levels[first].rhs and leaves the answer in its solution, overwriting
// rhs on the coarser levels. count is the number of levels from first onwards.
void wls_vcycle(std::span<WlsLevel> levels, std::size_t first, std::size_t count) {
  WlsLevel &level = levels[first];
  const auto w = Index(level.width);
  for_rows(level.height, [&](Index y) {
    for (Index x = 0; x < w; ++x) {
      const auto i = std::size_t(y * w + x);
      // This equals one Jacobi sweep from a zero guess, so solution needs no clearing and
      // leftovers from an earlier cycle have no effect.
      level.solution[i] = kJacobiDamping * level.inv_diagonal[i] * level.rhs[i];
    }
  });
  if (count <= 1) {
    for (int s = 0; s < kCoarsestSweeps; ++s)
      wls_jacobi_sweep(level);
    return;
  }
  apply_matrix(level, level.solution, level.scratch);
  detail::for_each_index(level.scratch.size(), [&](std::size_t i) {
    level.scratch[i] = level.rhs[i] - level.scratch[i];
  });
  WlsLevel &next = levels[first + 1];
  // The remaining error is smooth and is cheaper to remove on the coarse level, which receives the
  // residual as its right-hand side.
  restrict_sum(level.scratch, w, Index(level.height), next.rhs, Index(next.width), next.height);
  wls_vcycle(levels, first + 1, count - 1);
  const auto nw = Index(next.width);
  for_rows(level.height, [&](Index y) {
    for (Index x = 0; x < w; ++x)
      level.solution[std::size_t(y * w + x)] += next.solution[std::size_t((y / 2) * nw + x / 2)];
  });
  // One sweep after the correction mirrors the one before it; differing counts would break the
  // symmetry that conjugate gradients rely on.
  wls_jacobi_sweep(level);
}

WlsSolution wls_solve(WlsProblem &problem, std::span<const float> data) {
  if (problem.levels.empty())
    return {std::vector<float>(problem.width * problem.height, 0.0f), 0};
  std::vector<float> x = initial_smoothing(problem, data);
  // A single row or column is left to the direct line solves and skips the iteration.
  if (problem.width == 1 || problem.height == 1)
    return {std::move(x), 0};
  WlsLevel &top = problem.levels[0];
  const std::size_t n = x.size();
  std::vector<float> b(n), r(n), p(n), q(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = top.data_weight[i] * data[i];
  // The lower bound avoids a division by zero when the right-hand side is all zero.
  const double nb = std::max(std::sqrt(dot(b, b)), 1e-30);
  apply_matrix(top, x, q);
  for (std::size_t i = 0; i < n; ++i)
    r[i] = b[i] - q[i];
  const auto precondition = [&] {
    // The cycle reads rhs and overwrites solution, so r is copied in and p must keep its own copy
    // of the result.
    top.rhs = r;
    wls_vcycle(problem.levels, 0, problem.levels.size());
  };
  precondition();
  p = top.solution;
  double rho = dot(top.solution, r);
  double rel = std::sqrt(dot(r, r)) / nb;
  for (int iteration = 0; iteration < kMaxIterations && rel >= kTolerance; ++iteration) {
    apply_matrix(top, p, q);
    const double pi = dot(p, q);
    // The step length divides by this value, which is positive for a positive definite matrix; the
    // loop ends with the current x if rounding spoils that.
    if (pi <= 0)
      break;
    const auto alpha = float(rho / pi);
    detail::for_each_index(n, [&](std::size_t i) {
      x[i] += alpha * p[i];
      // The residual is updated along with x, saving another matrix product per iteration.
      r[i] -= alpha * q[i];
    });
    rel = std::sqrt(dot(r, r)) / nb;
    if (rel < kTolerance)
      break;
    precondition();
    const double rho_next = dot(top.solution, r);
    const auto beta = float(rho_next / rho);
    detail::for_each_index(n, [&](std::size_t i) { p[i] = top.solution[i] + beta * p[i]; });
    rho = rho_next;
  }
  return {std::move(x), float(rel)};
}

// Value (x, y) moves from y * width + x to x * height + y: in a 3 x 2 plane, (2, 0) goes from
// index 2 to 4. Transposing back requires width and height swapped.
std::vector<float> transpose_plane(std::span<const float> plane, std::uint64_t width,
                                   std::uint64_t height) {
  std::vector<float> out(plane.size());
  const auto w = Index(width), h = Index(height);
  (void)base::parallel_bands(0, w, 16, [&](Index x0, Index x1) {
    for (Index x = x0; x < x1; ++x)
      for (Index y = 0; y < h; ++y)
        out[std::size_t(x * h + y)] = plane[std::size_t(y * w + x)];
  });
  return out;
}

} // namespace algo
