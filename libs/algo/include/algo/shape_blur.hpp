#pragma once
// Shape Blur: every pixel becomes the plain average of the source pixels inside a shape centred
// on it. The shape is rasterised once into horizontal spans (cells wholly in or out, tested at
// their centres in radius units); the average uses per-row prefix sums, so each pixel costs one
// subtraction per span and channel. Pixels beyond the source count as zero with full weight;
// with the alpha flag colour is summed premultiplied.

#include "algo/float_image.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace algo {

enum class ShapeBlurShape : std::uint8_t {
  Circle,
  Ring,
  Square,
  Diamond,
  Triangle,
  Hexagon,
  Star,
  Heart,
  Cross
};

struct ShapeSpan {
  std::int32_t dy = 0, x0 = 0, x1 = 0; // x1 inclusive
};

struct ShapeKernel {
  std::vector<ShapeSpan> spans;
  double count = 1;
};

// Codes beyond the nine shapes read as Circle, the command's default.
ShapeBlurShape shape_from_code(std::uint8_t code) noexcept;

ShapeKernel shape_blur_kernel(float radius, ShapeBlurShape shape);

// Empty for 0 or more than 8 channels or an empty rect; none when the source's data does not
// match its rect, a buffer would exceed 536,870,912 values, or memory is short.
std::optional<std::vector<float>> shape_blur(const ShapeKernel &kernel, const FloatImage &source,
                                             const geom::IntRect &rect, bool alpha);

std::vector<float> shape_blur_arm(const FloatImage &source, const geom::IntRect &rect, bool alpha,
                                  float radius, std::uint8_t shape);

} // namespace algo
