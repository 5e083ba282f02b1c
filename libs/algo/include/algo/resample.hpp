#pragma once
// Scaling a whole surface by independent horizontal and vertical factors about the origin of
// pixel space: output pixel (i, j) shows the source at ((i + 0.5) / sx - 0.5, (j + 0.5) / sy -
// 0.5). Each method becomes one or two separable passes with a weight table per axis; colour is
// premultiplied by alpha while filtering; areas without stored tiles are never read (their
// contribution is the default pixel's, computed once). With a canvas the edge pixels of canvas ∪
// painted area repeat; without one, everything beyond the painted pixels is the default pixel.
// The canvas, when given, comes back scaled to the result. Never changes the source.

#include "raster/surface.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace algo {

enum class ResampleMethod : std::uint8_t {
  Nearest = 0,
  Bilinear = 1,
  Bicubic = 2,
  BicubicSmoother = 3,
  BicubicSharper = 4,
  BicubicAutomatic = 5,
  Lanczos = 6,
  PreserveDetails = 7,
};

struct ResampleKernel {
  enum class Kind : std::uint8_t { Nearest = 0, Linear = 1, Cubic = 2, Lanczos3 = 3 };
  Kind kind = Kind::Nearest;
  double cubic_a = 0; // Cubic only
  double stretch = 1; // Cubic only
};

struct AxisWeights {
  std::vector<float> weights;
  std::int32_t first = 0;
  float outside = 0; // weight that falls beyond the valid range, applied to the default pixel
};

struct IndexRange {
  std::int32_t lo = 0, hi = 0; // inclusive
};

// The first source index and the weights of output index i at factor f.
std::pair<std::int64_t, std::vector<double>>
resample_kernel_weights(std::int64_t index, double factor, const ResampleKernel &kernel,
                        const std::optional<IndexRange> &clamp);

std::vector<AxisWeights> resample_axis_table(std::int32_t out_start, std::int32_t out_end,
                                             double factor, const ResampleKernel &kernel,
                                             const std::optional<IndexRange> &clamp,
                                             IndexRange valid);

raster::Surface resample_surface(const raster::Surface &source, double x_factor, double y_factor,
                                 ResampleMethod method, std::optional<geom::IntRect> &canvas);

} // namespace algo
