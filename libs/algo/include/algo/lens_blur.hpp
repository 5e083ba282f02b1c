#pragma once
// Lens Blur: every output pixel is the mean of the source over a polygonal aperture (3 to 8
// blades, rounded by the curvature, turned clockwise by the rotation, one vertex up at 0) whose
// size follows the distance of the pixel's depth from the focal distance: nine aperture sizes
// from a point to the full radius, neighbouring levels blended. Highlights above the threshold
// are brightened before averaging; noise from document positions may be added after. Area
// beyond the source counts as transparent black. Colour is averaged premultiplied with the
// alpha flag. Single-threaded; at most 8 channels.

#include "algo/filter_kind.hpp"
#include "algo/float_image.hpp"
#include "algo/shape_blur.hpp"
#include "pixel/pixel_format.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace algo {

using LensBlurParams = kinds::LensBlur;
using LensKernel = ShapeKernel;

// Level 0 .. 8 of radius: r = level x radius / 8; below 0.5 a single pixel.
LensKernel lens_aperture_kernel(int level, float radius, std::uint32_t blades, float rotation,
                                float curvature);

// Per row width + 1 running sums per channel, 64-bit.
struct RowPrefixSums {
  std::size_t width = 0, height = 0, channels = 0;
  std::vector<double> sums;

  const double *row(std::size_t y) const noexcept {
    return sums.data() + y * (width + 1) * channels;
  }
};

RowPrefixSums row_prefix_sums(std::span<const float> pixels, std::size_t width, std::size_t height,
                              std::size_t channels);

inline constexpr std::size_t kLensMaxChannels = 8;

// The kernel's mean at (x, y) of the prefix sums' image, area outside counting as zero; one value
// per channel of the prefix sums (at most 8), the rest 0.
std::array<double, kLensMaxChannels> lens_kernel_mean(const RowPrefixSums &prefix,
                                                      const LensKernel &kernel, std::int64_t x,
                                                      std::int64_t y);

std::vector<float> lens_blur(const FloatImage &source, const geom::IntRect &target,
                             color::ColorMode mode, bool alpha, const LensBlurParams &params);

} // namespace algo
