/*
 * Works out, for each pass, which part of its layer and mask surfaces has stored tiles near the
 * region; steps follow the order of plan.passes, with nullopt where there is nothing to upload.
 */
#include "gpu/upload_plan.hpp"

#include "gpu/rect_ops.hpp"

#include "raster/surface_bounds.hpp"

namespace gpu {
namespace {

std::optional<geom::IntRect> stored_within(const raster::Surface *surface,
                                           const geom::IntRect &pages) {
  if (!surface)
    return std::nullopt;
  const geom::IntRect r = intersect(pages, raster::tile_bounds(*surface));
  return r.empty() ? std::nullopt : std::optional(r);
}

} // namespace

UploadPlan plan_uploads(const PlanResult &plan, const geom::IntRect &region) {
  UploadPlan out;
  out.slot_count = plan.slot_count;
  out.steps.reserve(plan.passes.size());
  // Widened to whole tiles: 300,50 to 310,60 becomes 256,0 to 512,256.
  const geom::IntRect pages = region.empty() ? geom::IntRect{} : round_out(region, 256);
  for (const PlannedPass &p : plan.passes)
    out.steps.push_back({stored_within(p.texture.get(), pages),
                         stored_within(p.mask ? p.mask->get() : nullptr, pages)});
  return out;
}

} // namespace gpu
