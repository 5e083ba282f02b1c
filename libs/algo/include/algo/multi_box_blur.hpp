#pragma once
// Blurs by repeated box passes, whose cost does not grow with the radius: the engine under large
// Gaussian (three boxes whose variances add up to sigma squared) and Box blurs (one box).
//
// The passes repeat the edge pixels of the readable window (the target grown by the plan's
// total radius, clipped to the bounds). Work is split into 8-row chunks for the horizontal
// passes and 64-column strips (cut at absolute multiples of 64) for the vertical ones, both on
// the worker pool; results come back in strip order. With the alpha flag colour is
// premultiplied while filtering.

#include "algo/filter_control.hpp"
#include "algo/float_image.hpp"
#include "algo/fxutil.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

// Odd box widths, applied in order.
using BoxPlan = std::vector<std::uint32_t>;

inline constexpr std::uint8_t kGaussianBlurKind = 0;
inline constexpr std::uint8_t kBoxBlurKind = 1;

// Gaussian (kind 0) with sigma > 4: three boxes; Box (kind 1) with a rounded radius > 4: one box
// of width 2r + 1. None otherwise.
std::optional<BoxPlan> box_plan(std::uint8_t kind, float first_parameter);

struct StripResult {
  geom::IntRect rect;
  std::vector<float> samples; // empty: the strip was cancelled
};

// None when the run was cancelled.
std::optional<std::vector<StripResult>>
multi_box_blur_strips(const geom::IntRect &bounds, const RowSource &source,
                      const geom::IntRect &target, std::size_t channels, bool alpha,
                      const BoxPlan &plan, const FilterControl &control);

// The strips of one target over the source image, joined; never cancelled.
std::vector<float> multi_box_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                                  const BoxPlan &plan);

} // namespace algo

namespace algo {

// In place: a Gaussian approximated by the three boxes of the plan rule, horizontal passes then
// vertical ones, edges clamped; nothing below sigma 0.3.
void gaussian_blur_plane(std::span<float> samples, std::size_t width, std::size_t height,
                         std::size_t channels, float sigma);

} // namespace algo
