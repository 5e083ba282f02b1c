#include "vector/mask_coverage.hpp"

#include "vector/coverage.hpp"

#include <algorithm>

namespace vector {
namespace {

bool has_knots(const doc::Path &path) {
  return std::ranges::any_of(path.subpaths, [](const doc::Subpath &s) { return !s.knots.empty(); });
}

template <class Scan>
std::vector<float> plan_coverage(const VectorMaskPlan &plan, const geom::IntRect &rect, Scan scan) {
  std::vector<float> out;
  if (const float *uniform = std::get_if<float>(&plan.source))
    out.assign(static_cast<std::size_t>(rect.width() * rect.height()), *uniform);
  else
    out = scan(std::get<EdgeList>(plan.source), rect);
  if (plan.apply_density)
    for (float &v : out)
      v = 1 - (1 - v) * plan.density;
  return out;
}

} // namespace

VectorMaskPlan vector_mask_plan(const doc::VectorMask &mask) {
  if (!mask.enabled)
    return {1.0f, false, 1.0f};
  VectorMaskPlan plan;
  if (has_knots(mask.path))
    plan.source = path_edge_list(mask.path, 0.01);
  else
    plan.source = mask.path.inverted ? 0.0f : 1.0f;
  plan.apply_density = mask.density < 1;
  plan.density = std::max(0.0f, mask.density);
  return plan;
}

std::vector<float> vector_mask_plan_coverage(const VectorMaskPlan &plan,
                                             const geom::IntRect &rect) {
  return plan_coverage(plan, rect, fill_edges_to_mask);
}

std::vector<float> vector_mask_plan_coverage_serial(const VectorMaskPlan &plan,
                                                    const geom::IntRect &rect) {
  return plan_coverage(plan, rect, [](const EdgeList &list, const geom::IntRect &r) {
    std::vector<float> out(static_cast<std::size_t>(r.width() * r.height()), 0.0f);
    scan_band(list, r, out);
    return out;
  });
}

std::vector<float> vector_mask_coverage(const doc::VectorMask &mask, const geom::IntRect &rect) {
  return vector_mask_plan_coverage(vector_mask_plan(mask), rect);
}

} // namespace vector
