#pragma once
// The operations that effect maps are built from: blurring, transposing, growing and adding
// per-pixel noise. None fails; sizes are capped (blur at 512 px) so that any input gives a
// defined result in bounded time. Pixels outside a map count as 0.

#include "compose/map.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace compose {

// A normalised tent kernel: the box of the blur convolved with itself.
struct BlurKernel {
  std::uint32_t radius = 0;
  std::vector<float> weights; // 2 * radius + 1, summing to 1
};

[[nodiscard]] BlurKernel blur_kernel(float size);

// One running-sum box pass: `count` outputs, output i centred on src[start + i].
[[nodiscard]] std::vector<double> box_pass(std::span<const double> src, std::int64_t start,
                                           std::size_t count, float size);

// Both box passes over one row; `out` has the length of `row`.
void box_blur_row(float size, std::span<const float> row, std::span<float> out);

// Blurs every row of `src` (rows of `row_length` values) into `dst`, of the same length.
void blur_rows(std::span<const float> src, std::span<float> dst, std::size_t row_length,
               float size);

// The height x width transposition of a width x height list.
[[nodiscard]] std::vector<float> transpose_values(std::span<const float> values,
                                                  std::uint64_t width, std::uint64_t height);

// Adds the document-anchored noise pattern of `amount` to the positive values of a map whose top
// left pixel is document pixel (x0, y0). Zero values stay zero.
void apply_noise(Map &map, float amount, std::int32_t x0, std::int32_t y0);

namespace effects {

// Blurs the map in place with the tent kernel of `size`; sizes of 1 or less (and NaN) do nothing.
void blur(Map &map, float size);

// The map grown by `radius` pixels.
[[nodiscard]] Map dilate(const Map &map, float radius);

} // namespace effects
} // namespace compose
