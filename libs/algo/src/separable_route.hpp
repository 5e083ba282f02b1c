#pragma once
// The separable-strip route of the executor: large Gaussian and Box Blurs run as box passes over
// column strips of the target, each strip's source and result kept within about 256 MiB.

#include "algo/filter_control.hpp"
#include "algo/filter_kind.hpp"
#include "algo/multi_box_blur.hpp"
#include "raster/surface.hpp"

#include <optional>

namespace algo {

// The box widths for Gaussian Blur with radius > 4 and Box Blur with a rounded radius > 4.
std::optional<BoxPlan> separable_plan(const FilterKind &kind);

// Output is the copy of the source that receives the strips; nothing when stopped.
std::optional<raster::Surface>
run_separable_route(raster::Surface output, const raster::Surface &source,
                    const geom::IntRect &target, const raster::Surface *selection_mask,
                    const std::optional<geom::IntRect> &clip, const BoxPlan &plan,
                    const FilterControl &control);

} // namespace algo
