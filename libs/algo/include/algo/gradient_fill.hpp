#pragma once
// Painting a gradient into a rectangle of a surface in place: per pixel the style's parameter,
// the colour ramp, optional dither, the selection coverage and opacity, a blend over the
// existing pixel in display RGB and the conversion back to the surface's mode. Pieces of one
// tile cell each run on the worker pool; only pieces with a painted pixel are read and written.

#include "color/blend_mode.hpp"
#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace algo {

struct RampStop {
  float position = 0, red = 0, green = 0, blue = 0, alpha = 0;
};

enum class GradientStyle : std::uint8_t { Linear, Radial, Angle, Reflected, Diamond };

struct GradientFill {
  std::array<float, 2> start{}, end{};
  GradientStyle style = GradientStyle::Linear;
  std::vector<RampStop> stops; // ascending positions
  bool reverse = false;
  float opacity = 1;
  color::BlendMode blend{};
  bool dither = false;
  bool keep_alpha = false;
};

// mask: the selection's coverage surface (first channel), or null when nothing is selected.
void gradient_fill_region(raster::Surface &surface, const geom::IntRect &rect,
                          const GradientFill &fill, const raster::Surface *mask);

} // namespace algo
