#pragma once
// Edge-aware weighted least squares: the plane x minimising
//   sum_i c_i (x_i - d_i)^2 + sum over neighbours i, j of W_ij (x_i - x_j)^2
// for data d, data weights c and edge weights W (smoothness times a guide-derived weight near 1
// in flat regions, near 0 across edges). The solve starts from a fast separable smoothing and
// refines it by conjugate gradients preconditioned with one multigrid V-cycle per iteration.
// Planes are row-major; per-pixel work runs in row bands on the pool, scalar reductions on the
// calling thread, so results do not depend on the thread count.

#include <cstdint>
#include <span>
#include <vector>

namespace algo {

struct WlsLevel {
  std::vector<float> data_weight;
  std::vector<float> weight_x; // edge (x, y)-(x + 1, y); 0 in the last column
  std::vector<float> weight_y; // edge (x, y)-(x, y + 1); 0 in the last row
  std::vector<float> inv_diagonal;
  std::vector<float> solution;
  std::vector<float> rhs;
  std::vector<float> scratch;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

struct WlsProblem {
  std::vector<float> weight_x; // finest edge weights before the smoothness factor
  std::vector<float> weight_y;
  std::vector<WlsLevel> levels; // finest first, down to at most 16 pixels a side
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  float smoothness = 0;
};

struct WlsSolution {
  std::vector<float> x;
  float relative_residual = 0;
};

[[nodiscard]] WlsLevel wls_level_new(std::uint64_t width, std::uint64_t height);

// Builds the hierarchy; data weights stay zero until wls_set_data_weights.
[[nodiscard]] WlsProblem wls_problem_new(std::vector<float> weight_x, std::vector<float> weight_y,
                                         std::uint64_t width, std::uint64_t height,
                                         float smoothness);

// Data weights of every level (at least 1e-4 each; NaN counts as 0) and the inverse diagonals;
// may be called again to re-weight the same problem.
void wls_set_data_weights(WlsProblem &problem, std::span<const float> weights);

[[nodiscard]] WlsSolution wls_solve(WlsProblem &problem, std::span<const float> data);

// One V-cycle over `count` levels from `first`: reads the rhs of level `first` and leaves the
// approximate solution in its `solution`.
void wls_vcycle(std::span<WlsLevel> levels, std::size_t first, std::size_t count);

void wls_jacobi_sweep(WlsLevel &level);

[[nodiscard]] std::vector<float> transpose_plane(std::span<const float> plane, std::uint64_t width,
                                                 std::uint64_t height);

} // namespace algo
