#pragma once
// The dab processor of the Blur and Sharpen tools: each dab filters the part of a work block it
// covers (a Gaussian blur, or a sharpening that can keep within each pixel's 3 x 3 range) and
// mixes the result in by the dab's coverage, weakened for close dab spacing. The block changes
// in place; pixels whose weight is 0 stay as they are.

#include "geom/rect.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace engine {

struct BlurSharpenSettings {
  bool has_alpha = true;
  std::size_t color_channels = 3;
  float sigma = 1;            // 0.03 x the brush size, limited to 1..4
  float strength = 0.5f;      // "strength" / 100
  float spacing = 0.25f;      // "spacing" / 100
  bool sharpen = false;       // "paint.sharpen"
  bool protect_detail = true; // sharpening only
};

// The settings of a stroke from the tool's parameters, already read as numbers.
BlurSharpenSettings blur_sharpen_settings(bool sharpen, float brush_size, float strength_percent,
                                          float spacing_percent, bool protect_detail,
                                          bool has_alpha, std::size_t color_channels);

std::string_view blur_sharpen_step_name(bool sharpen) noexcept;

struct WorkBlock {
  std::span<float> samples; // interleaved, row by row over rect
  geom::IntRect rect;
  std::size_t samples_per_pixel = 4;
};

struct Dab {
  geom::IntRect rect;
  std::span<const float> coverage; // one value per pixel of rect, row by row
};

void blur_sharpen_dab(const BlurSharpenSettings &settings, WorkBlock block, const Dab &dab);

} // namespace engine
