/*
 * Checks a multilevel solver for edge-weighted least-squares smoothing on a pixel grid. A
 * generated grid supplies edge weights, data and confidence; the problem is built from the edges
 * first, then given its data weights, then solved. The solution is put back into the linear
 * equations by separate code, so the solver's own residual is not the only evidence. Other tests
 * check the level sizes, the coarse weights, degenerate grids and the reuse of a problem with new
 * weights.
 */
#include "algo/wls_solver.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct WlsGrid {
  // w and h must stay declared before the vectors: members are initialised in declaration order,
  // and the vector sizes are computed from them.
  std::uint64_t w, h;
  std::vector<float> wx, wy, data, confidence;
  WlsGrid(std::uint64_t width, std::uint64_t height, float edge)
      : w(width), h(height), wx(w * h, 0.0f), wy(w * h, 0.0f), data(w * h), confidence(w * h) {
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t x = 0; x < w; ++x) {
        const std::size_t i = y * w + x;
        // An edge is stored at its left or upper pixel, so the last column of wx and the last row
        // of wy have no neighbour and stay 0.
        wx[i] = x + 1 < w ? edge : 0.0f;
        wy[i] = y + 1 < h ? edge : 0.0f;
        data[i] = float((i * 7919) % 13) / 6.0f;
        // Confidence takes the values 0, 0.25, 0.5, 0.75 and 1, so some pixels have no confidence
        // in their data.
        confidence[i] = float((i * 31) % 5) / 4.0f;
      }
  }
  algo::WlsProblem problem(float smoothness) const {
    algo::WlsProblem p = algo::wls_problem_new(wx, wy, w, h, smoothness);
    algo::wls_set_data_weights(p, confidence);
    return p;
  }
};

// ||c.d - A x|| / ||c.d||, computed apart from the solver.
double wls_residual(const WlsGrid &g, float smoothness, const std::vector<float> &x) {
  double r2 = 0, b2 = 0;
  for (std::uint64_t y = 0; y < g.h; ++y)
    for (std::uint64_t px = 0; px < g.w; ++px) {
      const std::size_t i = y * g.w + px;
      // The added 1e-4 keeps a small data term where confidence is 0; without it, a pixel with no
      // edges would have an all-zero equation.
      const double c = std::max(g.confidence[i], 0.0f) + 1e-4;
      double ax = c * x[i];
      const auto edge = [&](std::size_t j, float weight) {
        ax += smoothness * weight * (x[i] - x[j]);
      };
      if (px + 1 < g.w)
        edge(i + 1, g.wx[i]);
      // The edge to the left is stored at the left neighbour, so both ends read the same weight
      // and the matrix stays symmetric.
      if (px > 0)
        edge(i - 1, g.wx[i - 1]);
      if (y + 1 < g.h)
        edge(i + g.w, g.wy[i]);
      if (y > 0)
        edge(i - g.w, g.wy[i - g.w]);
      const double b = c * g.data[i];
      r2 += (b - ax) * (b - ax);
      b2 += b * b;
    }
  return std::sqrt(r2 / b2);
}

TEST(WlsSolver, SolvesTheNormalEquations) {
  for (auto [w, h] : {std::pair<std::uint64_t, std::uint64_t>{40, 30}, {9, 9}, {33, 17}}) {
    const WlsGrid grid(w, h, 0.8f);
    algo::WlsProblem problem = grid.problem(3.0f);
    const algo::WlsSolution solution = algo::wls_solve(problem, grid.data);
    EXPECT_LT(solution.relative_residual, 1e-5f) << w << "x" << h;
    EXPECT_LT(wls_residual(grid, 3.0f, solution.x), 1e-4) << w << "x" << h;
  }
}

TEST(WlsSolver, BuildsLevelsDownToSixteenPixels) {
  const algo::WlsProblem problem = algo::wls_problem_new(
      std::vector<float>(500 * 350, 1.0f), std::vector<float>(500 * 350, 1.0f), 500, 350, 1.0f);
  // Each side is halved and rounded up, as in 175 to 88 and 125 to 63, until the longer one is at
  // most 16.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes{
      {500, 350}, {250, 175}, {125, 88}, {63, 44}, {32, 22}, {16, 11}};
  ASSERT_EQ(problem.levels.size(), sizes.size());
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    EXPECT_EQ(problem.levels[k].width, sizes[k].first);
    EXPECT_EQ(problem.levels[k].height, sizes[k].second);
  }
  EXPECT_EQ(algo::wls_problem_new({}, {}, 0, 0, 1.0f).levels.size(), 0u);
}

TEST(WlsSolver, CoarseCellsOfOddSizesSumOnlyWhatExists) {
  const WlsGrid grid(17, 3, 1.0f);
  algo::WlsProblem problem = grid.problem(2.0f);
  ASSERT_EQ(problem.levels.size(), 2u);
  const algo::WlsLevel &coarse = problem.levels[1];
  ASSERT_EQ(coarse.width, 9u);
  ASSERT_EQ(coarse.height, 2u);
  // Edges crossing between coarse cells: two fine rows (or columns) where both exist, one at
  // the cut border, none past the last cell.
  for (std::uint64_t x = 0; x < 9; ++x) {
    // Two fine edges of weight 1 times smoothness 2 give 4. Fine row 2 and fine column 16 have no
    // partner, so cells there sum one edge and get 2.
    EXPECT_EQ(coarse.weight_x[x], x < 8 ? 4.0f : 0.0f) << x;
    EXPECT_EQ(coarse.weight_x[9 + x], x < 8 ? 2.0f : 0.0f) << x;
    EXPECT_EQ(coarse.weight_y[x], x < 8 ? 4.0f : 2.0f) << x;
    EXPECT_EQ(coarse.weight_y[9 + x], 0.0f) << x;
  }
  // The last coarse cell holds only the fine pixel (16, 2), index 50, whose confidence is (50 *
  // 31) % 5 / 4 = 0, so the expected weight is 1e-4 alone.
  const float corner = grid.confidence[2 * 17 + 16] + 1e-4f;
  EXPECT_NEAR(coarse.data_weight[9 + 8], corner, 1e-6f);
}

TEST(WlsSolver, EdgeCasesOfDataAndShape) {
  // Constant data stays constant; no edges leave the data as it is.
  WlsGrid flat(20, 20, 1.0f);
  std::fill(flat.data.begin(), flat.data.end(), 1.5f);
  algo::WlsProblem p = flat.problem(3.0f);
  for (float v : algo::wls_solve(p, flat.data).x)
    EXPECT_NEAR(v, 1.5f, 1e-4f);
  // With zero edge weights each equation is c * x = c * d, so x equals the data even where
  // confidence is 0, thanks to the 1e-4 in c.
  const WlsGrid loose(12, 10, 0.0f);
  algo::WlsProblem q = loose.problem(3.0f);
  const std::vector<float> x = algo::wls_solve(q, loose.data).x;
  for (std::size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(x[i], loose.data[i], 1e-4f);
  // One row: the separable smoothing alone, with residual 0.
  const WlsGrid row(25, 1, 1.0f);
  algo::WlsProblem r = row.problem(3.0f);
  const algo::WlsSolution line = algo::wls_solve(r, row.data);
  EXPECT_EQ(line.relative_residual, 0.0f);
  EXPECT_EQ(line.x.size(), 25u);
  for (float v : line.x)
    EXPECT_TRUE(std::isfinite(v));
}

TEST(WlsSolver, ReweightingMatchesAFreshProblem) {
  WlsGrid grid(30, 21, 0.5f);
  algo::WlsProblem reused = grid.problem(2.0f);
  (void)algo::wls_solve(reused, grid.data);
  // The first solve has already used this problem; new weights must leave no trace of the old
  // ones, so the results are compared exactly and not within a tolerance.
  for (std::size_t i = 0; i < grid.confidence.size(); ++i)
    grid.confidence[i] = 1.0f - grid.confidence[i];
  algo::wls_set_data_weights(reused, grid.confidence);
  algo::WlsProblem fresh = grid.problem(2.0f);
  EXPECT_EQ(algo::wls_solve(reused, grid.data).x, algo::wls_solve(fresh, grid.data).x);
}

} // namespace
