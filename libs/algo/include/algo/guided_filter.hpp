#pragma once
// Box means over windows clipped at the image border, and the guided filter built on them: an
// edge-preserving smoothing of one plane steered by a guide plane. The filter can hand out its
// linear coefficients instead of the filtered plane, so that coefficients found on a reduced
// grid can be evaluated against a full-size guide. Planes are row-major width x height floats;
// rows run in bands on the pool and results do not depend on the split.

#include <cstdint>
#include <span>
#include <vector>

namespace algo {

struct BoxWindow {
  std::vector<float> inv_count; // 1 / (pixels inside each pixel's clipped window)
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t radius = 0;
};

[[nodiscard]] BoxWindow box_window_new(std::uint64_t width, std::uint64_t height,
                                       std::uint64_t radius);

// Mean over each pixel's window, at constant cost per pixel for any radius (64-bit running
// sums). A radius of 0 gives the plane back.
[[nodiscard]] std::vector<float> box_mean_clipped(const BoxWindow &window,
                                                  std::span<const float> plane);

struct GuidedFilter {
  std::vector<float> guide;
  std::vector<float> mean_guide;
  std::vector<float> var_guide;
  BoxWindow window;
  float eps = 0;
};

[[nodiscard]] GuidedFilter guided_filter_new(std::vector<float> guide, std::uint64_t width,
                                             std::uint64_t height, std::uint64_t radius, float eps);

struct GuidedCoefficients {
  std::vector<float> mean_a;
  std::vector<float> mean_b;
};

// The box-averaged linear model (a, b) with filtered = a * guide + b.
[[nodiscard]] GuidedCoefficients guided_filter_coefficients(const GuidedFilter &filter,
                                                            std::span<const float> plane);

[[nodiscard]] std::vector<float> guided_filter_apply(const GuidedFilter &filter,
                                                     std::span<const float> plane);

} // namespace algo
