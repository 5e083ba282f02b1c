#pragma once
// Coverage of a layer's vector mask. A disabled mask covers everything; an enabled mask whose
// path has no knots covers everything (nothing when inverted); otherwise the path is scanned.
// Density d then maps a coverage v to 1 - (1 - v) * d. Feather is the compositor's business.

#include "doc/vector_mask.hpp"
#include "geom/rect.hpp"
#include "vector/edge_list.hpp"

#include <variant>
#include <vector>

namespace vector {

struct VectorMaskPlan {
  std::variant<EdgeList, float> source; // edges to scan, or a uniform coverage
  bool apply_density = false;
  float density = 1; // >= 0
};

VectorMaskPlan vector_mask_plan(const doc::VectorMask &mask);

// Coverage of the plan over the rect, edges scanned in parallel bands.
std::vector<float> vector_mask_plan_coverage(const VectorMaskPlan &plan, const geom::IntRect &rect);

// The same, scanned as one band on the calling thread.
std::vector<float> vector_mask_plan_coverage_serial(const VectorMaskPlan &plan,
                                                    const geom::IntRect &rect);

std::vector<float> vector_mask_coverage(const doc::VectorMask &mask, const geom::IntRect &rect);

} // namespace vector
