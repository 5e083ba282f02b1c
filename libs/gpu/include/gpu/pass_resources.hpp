#pragma once
// What the chunk driver binds for the passes of a plan besides their slots: the part of each
// pass's layer and mask surface it needs on the device, and the lookup-table and pattern
// textures the passes read. A surface is needed over its stored tiles' bounds within the region
// rounded out to the 256 grid; beyond them lies its default pixel, which the pass's Op record
// carries. Per GPU tile the uploader cuts these rectangles to the tile's grid cell.

#include "gpu/backend.hpp"
#include "gpu/pass_plan.hpp"

#include <optional>
#include <span>
#include <vector>

namespace gpu {

class GpuCompositor;

struct PassRects {
  std::optional<geom::IntRect> texture; // none: no surface, or no stored tile within the region
  std::optional<geom::IntRect> mask;
};

// The lookup-table and pattern textures of the passes, one entry per pass in pass order; 0 where
// a pass reads none.
struct PlanTextures {
  std::vector<TextureId> luts;
  std::vector<TextureId> patterns;
  // The tables were made for these passes alone; the patterns stay in the compositor's cache.
  void release(Backend &backend);
};

struct PassResources {
  std::vector<PassRects> rects; // one per pass
  PlanTextures textures;
};

// The rectangles of every pass's surfaces within `region`. Pure.
[[nodiscard]] std::vector<PassRects> plan_uploads(std::span<const PlannedPass> passes,
                                                  const geom::IntRect &region);
// The tables made from the passes' lookup rows and the patterns' textures from the cache.
[[nodiscard]] PlanTextures prepare_plan(GpuCompositor &compositor, const doc::Document &document,
                                        std::span<const PlannedPass> passes);

namespace plan {

// Both of the above for the chunk driver.
[[nodiscard]] PassResources pass_resources(GpuCompositor &compositor, const doc::Document &document,
                                           const geom::IntRect &region,
                                           std::span<const PlannedPass> passes);

} // namespace plan
} // namespace gpu
