/*
 * Function objects applied to one surface or decoded frame at a time, reporting through references
 * to the caller's values. A whole-document move needs the bounds check run over its surfaces
 * before the move pass, because the move itself doesn't test the range.
 */
#include "layer_cmds/document_passes.hpp"

#include "algo/resample.hpp"
#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/translate.hpp"

#include <limits>

namespace engine {

void ResampleSurfacePass::operator()(raster::Surface &surface, bool mask) const {
  const auto chosen = static_cast<algo::ResampleMethod>(mask ? 1 : method);
  std::optional<geom::IntRect> canvas = region;
  surface = algo::resample_surface(surface, x_scale, y_scale, chosen, canvas);
}

void MoveBoundsCheckPass::operator()(const raster::Surface &surface, bool) const {
  // `fits` is never set back to true, so one failing surface decides the result for the whole run.
  if (!fits)
    return;
  const geom::IntRect b = raster::content_bounds(surface);
  // A surface with nothing painted can't leave the range.
  if (b.x1 <= b.x0 || b.y1 <= b.y0)
    return;
  const auto inside = [](std::int64_t edge, std::int32_t by) {
    // Added in 64 bits so the sum can be tested: 2147483000 + 1000 is past the 32-bit maximum of
    // 2147483647.
    const std::int64_t moved = edge + by;
    return moved >= std::numeric_limits<std::int32_t>::min() &&
           moved <= std::numeric_limits<std::int32_t>::max();
  };
  fits = inside(b.x0, dx) && inside(b.x1, dx) && inside(b.y0, dy) && inside(b.y1, dy);
}

void MoveSurfacePass::operator()(raster::Surface &surface, bool) const {
  surface = raster::translate_surface(surface, dx, dy, raster::content_bounds(surface));
}

bool CollectFramePass::operator()(doc::Document frame, std::uint32_t time_ms) const {
  // Both lists grow together, so a frame and its time share an index.
  frames.push_back(compose::flatten_to_surface(frame, doc::canvas_rect(frame), format));
  times.push_back(time_ms);
  return true;
}

std::array<float, 3> gray_ramp(float t) noexcept { return {t, t, t}; }

} // namespace engine
