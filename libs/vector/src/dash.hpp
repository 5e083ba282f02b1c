#pragma once
// Cutting flattened subpaths into the pieces the stroker outlines: the subpaths themselves for
// a solid line, else their dashes.

#include "vector/flatten.hpp"
#include "vector/stroke.hpp"

#include <vector>

namespace vector::detail {

inline constexpr int kDashStepBudget = 100000;

std::vector<FlatSubpath> stroke_pieces(const std::vector<FlatSubpath> &subpaths,
                                       const StrokeParams &params);

} // namespace vector::detail
