#pragma once
// The separable Gaussian behind feathering. Kernels wider than 12 taps a side become a
// least-squares sum of six cosines applied with sliding complex sums (cost independent of the
// radius; windows of one constant value give that value exactly); shorter kernels, and fits that
// miss the tolerance, are applied directly. Samples beyond the line count as 0 and nothing is
// renormalised there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace algo {

struct SelectionBlurDirect {
  std::vector<float> kernel; // 2n + 1 taps, tap j at offset j - n
};

struct SelectionBlurCosine {
  std::size_t n = 0;
  std::array<double, 6> c{};
  std::array<double, 6> omega{};
  std::array<double, 6> cos_step{}, sin_step{}; // of omega_k
  std::array<double, 6> cos_n{}, sin_n{};       // of n omega_k
  std::array<double, 6> window{};               // W_k
};

using SelectionBlurPlan = std::variant<SelectionBlurDirect, SelectionBlurCosine>;

SelectionBlurPlan selection_blur_plan(double sigma, std::size_t half_width, std::size_t length);

void selection_blur_line(const SelectionBlurPlan &plan, std::span<const float> input,
                         std::span<float> output);

// Strip s (columns 64 s .. 64 s + ws - 1) of a column pass over H rows, where the plane's R rows
// of width wp are rows offset .. offset + R - 1 and every other row is zero.
std::vector<float> selection_blur_strip(const SelectionBlurPlan &plan, std::size_t height,
                                        std::span<const float> plane, std::size_t wp,
                                        std::size_t rows, std::size_t offset, std::size_t strip);

} // namespace algo
