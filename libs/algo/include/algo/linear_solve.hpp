#pragma once
// A dense square linear system solved by Gaussian elimination with partial pivoting: in each
// column the row of largest magnitude is the pivot (the later one among equals); none as soon
// as a pivot's magnitude is below 1e-14.

#include <cstddef>
#include <optional>
#include <vector>

namespace algo {

// `matrix` is n x n, row-major; `rhs` has n entries. Both are taken over.
std::optional<std::vector<double>> solve_linear_system(std::size_t n, std::vector<double> matrix,
                                                       std::vector<double> rhs);

} // namespace algo
