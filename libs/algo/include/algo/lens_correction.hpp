#pragma once
// Lens-correction resampling: a new surface for the output rect, each pixel sampled from the
// source by Catmull-Rom bicubic interpolation at the positions a lens map gives it (red and
// blue at their own in RGB modes), times a vignette gain, with the edge option deciding what
// uncovered areas become. 128 x 128 tiles run on the worker pool; each reads only the source it
// touches.

#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <functional>

namespace algo {

struct LensMapSample {
  bool valid = false;
  double main_x = 0, main_y = 0, red_x = 0, red_y = 0, blue_x = 0, blue_y = 0;
  float gain = 1;
};

// Called concurrently from several workers with the centre of an output pixel.
using LensCoordinateMap = std::function<LensMapSample(double x, double y)>;

struct LensEdge {
  std::int32_t kind = 0; // 0 extend the edge pixels, 1 transparent, 2 fill with the colour
  std::array<float, 3> colour{};
};

raster::Surface lens_correction_render(const raster::Surface &source, const geom::IntRect &bounds,
                                       const geom::IntRect &output, const LensEdge &edge,
                                       const LensCoordinateMap &map);

} // namespace algo
