/*
 * Scales the tool's parameters once into settings, then applies them dab by dab to a float work
 * block. Each dab filters its area into a separate buffer and mixes that back, so later dabs on
 * the same block build on earlier results.
 */
#include "channel_cmds/blur_sharpen_dab.hpp"

#include "algo/focus_region.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace {

// Alpha is reported only if the block has a sample beyond its colour channels.
algo::FocusBlock focus_block(const BlurSharpenSettings &settings, const WorkBlock &block) {
  const bool alpha = settings.has_alpha && settings.color_channels < block.samples_per_pixel;
  return {block.samples, block.rect, block.samples_per_pixel, alpha, settings.color_channels};
}

std::size_t pixel_index(const geom::IntRect &rect, std::int32_t x, std::int32_t y) {
  return std::size_t(y - rect.y0) * std::size_t(rect.width()) + std::size_t(x - rect.x0);
}

} // namespace

// Sigma follows the brush size within limits: size 20 gives 0.6, raised to 1; 100 gives 3; 200
// gives 6, cut to 4.
BlurSharpenSettings blur_sharpen_settings(bool sharpen, float brush_size, float strength_percent,
                                          float spacing_percent, bool protect_detail,
                                          bool has_alpha, std::size_t color_channels) {
  return {has_alpha,
          color_channels,
          std::clamp(0.03f * brush_size, 1.0f, 4.0f),
          strength_percent / 100.0f,
          spacing_percent / 100.0f,
          sharpen,
          protect_detail};
}

std::string_view blur_sharpen_step_name(bool sharpen) noexcept {
  return sharpen ? "Sharpen Tool" : "Blur Tool";
}

void blur_sharpen_dab(const BlurSharpenSettings &settings, WorkBlock block, const Dab &dab) {
  const geom::IntRect area = raster::intersect(block.rect, dab.rect);
  if (area.empty())
    return;
  const algo::FocusBlock source = focus_block(settings, block);
  const std::vector<float> filtered =
      settings.sharpen ? algo::sharpen_region(source, area, 1.0f, settings.protect_detail)
                       : algo::gaussian_blur_region(source, area, settings.sigma);
  const float spacing = std::clamp(settings.spacing, 0.01f, 1.0f);
  const std::size_t n = block.samples_per_pixel;
  for (std::int32_t y = area.y0; y < area.y1; ++y)
    for (std::int32_t x = area.x0; x < area.x1; ++x) {
      // Three buffers cover three rectangles, so the same x and y need a separate index for
      // coverage, block and filtered.
      const float coverage = dab.coverage[pixel_index(dab.rect, x, y)];
      const float c = std::max(0.0f, coverage * settings.strength);
      // Overlapping dabs compound to the set strength: at strength 0.5, full coverage and spacing
      // 0.25, one dab weighs about 0.16 and four together reach 0.5.
      const float weight = 1.0f - std::pow(1.0f - std::min(c, 1.0f), spacing);
      // Written as a negation so that a NaN weight is skipped too.
      if (!(weight > 0))
        continue;
      float *pixel = &block.samples[pixel_index(block.rect, x, y) * n];
      const float *value = &filtered[pixel_index(area, x, y) * n];
      for (std::size_t k = 0; k < n; ++k)
        pixel[k] += (value[k] - pixel[k]) * weight;
    }
}

} // namespace engine
