/*
 * Solves a dense square system by Gaussian elimination with row swaps followed by back
 * substitution, working on its own copies of a row-major matrix and the right side.
 */
#include "algo/linear_solve.hpp"

#include <cmath>
#include <utility>

namespace algo {

std::optional<std::vector<double>> solve_linear_system(std::size_t n, std::vector<double> matrix,
                                                       std::vector<double> rhs) {
  if (matrix.size() != n * n || rhs.size() != n)
    return std::nullopt;
  const auto at = [&](std::size_t r, std::size_t c) -> double & { return matrix[r * n + c]; };
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    // On equal magnitudes the later row wins. A NaN below the pivot fails the comparison and is
    // not chosen; a NaN already at the pivot stays there and fails the negated test below.
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(at(r, c)) >= std::fabs(at(pivot, c)))
        pivot = r;
    if (!(std::fabs(at(pivot, c)) >= 1e-14))
      return std::nullopt;
    if (pivot != c) {
      for (std::size_t k = 0; k < n; ++k)
        std::swap(at(c, k), at(pivot, k));
      std::swap(rhs[c], rhs[pivot]);
    }
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = at(r, c) / at(c, c);
      if (f == 0)
        continue;
      for (std::size_t k = c; k < n; ++k)
        at(r, k) -= f * at(c, k);
      rhs[r] -= f * rhs[c];
    }
  }
  std::vector<double> x(n);
  // Goes from the last unknown up, because row i needs each x[k] with k > i.
  for (std::size_t i = n; i-- > 0;) {
    double sum = rhs[i];
    for (std::size_t k = i + 1; k < n; ++k)
      sum -= at(i, k) * x[k];
    x[i] = sum / at(i, i);
  }
  return x;
}

} // namespace algo
