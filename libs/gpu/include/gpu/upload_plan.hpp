#pragma once
// Which part of each step's layer and mask surface a compose needs on the device: the stored
// tiles' bounds within the region rounded out to the 256 grid (what lies outside them is the
// surface's default pixel, which the step's Op record carries). Per GPU tile the uploader cuts
// these rectangles to the tile's grid cell. Pure.

#include "gpu/pass_plan.hpp"

#include <optional>
#include <vector>

namespace gpu {

struct StepUpload {
  std::optional<geom::IntRect> layer;
  std::optional<geom::IntRect> mask;
};

struct UploadPlan {
  std::vector<StepUpload> steps; // one per step of the plan
  std::uint32_t slot_count = 0;  // chunk textures the steps use
};

[[nodiscard]] UploadPlan plan_uploads(const PlanResult &plan, const geom::IntRect &region);

} // namespace gpu
