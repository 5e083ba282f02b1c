#pragma once
// Resampling a surface onto the canvas through its camera (pano_camera.hpp): the result covers
// where the outline of `region` lands, and each result pixel shows the source at the camera's
// backward mapping of its centre (the default pixel where there is none). Taps, colour
// premultiplication and failures are those of projective_warp.hpp; TooLarge also when the
// outline lands nowhere finite or beyond two billion pixels.

#include "algo/pano_camera.hpp"
#include "algo/projective_warp.hpp"

namespace algo {

[[nodiscard]] std::expected<raster::Surface, raster::SurfaceAllocError>
warp_surface_camera(const raster::Surface &source, const geom::IntRect &region,
                    const PanoCamera &camera, WarpInterpolation interpolation);

} // namespace algo
