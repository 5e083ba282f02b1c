/*
 * Resamples a surface onto a panorama canvas for one camera. The region's outline is mapped
 * forward to find the destination bounds, and the warp is then given the inverse mapping from
 * canvas to source.
 */
#include "algo/camera_warp.hpp"

#include "outline_bounds.hpp"

namespace algo {

std::expected<raster::Surface, raster::SurfaceAllocError>
warp_surface_camera(const raster::Surface &source, const geom::IntRect &region,
                    const PanoCamera &camera, WarpInterpolation interpolation) {
  // The negated comparison also catches a NaN focal length. Unusable cameras are reported as
  // too_large, the same error as missing bounds.
  if (camera.projection == PanoProjection::Unplaced || !(camera.focal > 0) ||
      !std::isfinite(camera.focal))
    return std::unexpected(raster::SurfaceAllocError::too_large());
  const auto bounds = detail::outline_bounds(
      region, [&](double x, double y) { return pano_source_to_canvas(camera, x, y); });
  if (!bounds)
    return std::unexpected(raster::SurfaceAllocError::too_large());
  return warp_surface_mapped(
      source, region, *bounds,
      [&](double x, double y) { return pano_canvas_to_source(camera, x, y); }, interpolation);
}

} // namespace algo
