#pragma once
// The per-pixel stage of Color Range: one coverage value per pixel from its Lab colour, a Lab
// box, the fuzziness and optional localized sample points. Rows run on the worker pool. Pixels
// beyond the sample list or with weight <= 0 keep the plane's value.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace algo {

struct LabSample {
  float l = 0, a = 0, b = 0, weight = 0;
};

struct ColorRangeBox {
  float l_min = 0, a_min = 0, b_min = 0, l_max = 0, a_max = 0, b_max = 0;
};

struct LocalizedPoints {
  float range = 0;
  std::vector<std::array<float, 2>> points; // (x, y) in the plane's pixels
};

void color_range_rows(std::span<float> output, std::span<const LabSample> samples,
                      std::size_t width, const ColorRangeBox &box, float fuzziness, bool half_step,
                      const std::optional<LocalizedPoints> &localized);

} // namespace algo
