#pragma once
// The executor's frequency-domain route for long Motion Blurs: when the preconditions hold and
// motion_fft_decide says the FFT is cheaper, the target is convolved in square tiles, batch by
// batch within the memory budget, and written into a copy of the source. Declined means the
// route left no trace and the direct tile route is to run; Cancelled ends the whole run.

#include "algo/filter_control.hpp"
#include "algo/filter_kind.hpp"
#include "raster/surface.hpp"

#include <expected>
#include <optional>

namespace algo {

enum class RouteStop { Declined, Cancelled };

// FFT tile side for an executor tile size a and target size: min(max(a, 64), 512), halved
// while larger than the target's shorter side (64 once it would drop below 130).
std::int32_t motion_fft_tile_side(std::int32_t executor_tile, std::int64_t width,
                                  std::int64_t height) noexcept;

std::expected<raster::Surface, RouteStop>
run_motion_fft_route(const raster::Surface &source, const kinds::MotionBlur &kind,
                     const geom::IntRect &target, const geom::IntRect &bounds,
                     const raster::Surface *selection_mask, std::int32_t executor_tile,
                     const std::optional<geom::IntRect> &clip, const FilterControl &control);

} // namespace algo
