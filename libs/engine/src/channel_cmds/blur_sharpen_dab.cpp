#include "channel_cmds/blur_sharpen_dab.hpp"

#include "algo/float_image.hpp"
#include "algo/separable_blur.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace {

algo::FloatImage block_image(const WorkBlock &block) {
  return {std::vector<float>(block.samples.begin(), block.samples.end()), block.rect,
          block.samples_per_pixel};
}

std::vector<float> blurred(const algo::FloatImage &source, const geom::IntRect &target, float sigma,
                           bool alpha) {
  const std::vector<float> kernel = algo::gaussian_kernel(sigma);
  return algo::separable_blur(source, target, kernel, kernel, alpha);
}

// v + (v - blurred) for every sample; with protect detail kept within the 3 x 3 range.
std::vector<float> sharpened(const algo::FloatImage &source, const geom::IntRect &target,
                             bool alpha, bool protect) {
  std::vector<float> out = blurred(source, target, 1.0f, alpha);
  const std::size_t n = source.channels;
  for (std::int32_t y = target.y0; y < target.y1; ++y)
    for (std::int32_t x = target.x0; x < target.x1; ++x)
      for (std::size_t c = 0; c < n; ++c) {
        const std::size_t at = (std::size_t(y - target.y0) * std::size_t(target.width()) +
                                std::size_t(x - target.x0)) *
                                   n +
                               c;
        const float v = source.data[source.index(x, y) + c];
        float value = v + (v - out[at]);
        if (protect) {
          float low = v, high = v;
          for (std::int32_t j = -1; j <= 1; ++j)
            for (std::int32_t i = -1; i <= 1; ++i)
              if (source.contains(x + i, y + j)) {
                const float s = source.data[source.index(x + i, y + j) + c];
                low = std::min(low, s), high = std::max(high, s);
              }
          value = std::clamp(value, low, high);
        }
        out[at] = value;
      }
  return out;
}

} // namespace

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
  const algo::FloatImage source = block_image(block);
  const std::vector<float> filtered =
      settings.sharpen ? sharpened(source, area, settings.has_alpha, settings.protect_detail)
                       : blurred(source, area, settings.sigma, settings.has_alpha);
  const float spacing = std::clamp(settings.spacing, 0.01f, 1.0f);
  const std::size_t n = block.samples_per_pixel;
  for (std::int32_t y = area.y0; y < area.y1; ++y)
    for (std::int32_t x = area.x0; x < area.x1; ++x) {
      const float coverage =
          dab.coverage[std::size_t(y - dab.rect.y0) * std::size_t(dab.rect.width()) +
                       std::size_t(x - dab.rect.x0)];
      const float c = std::max(0.0f, coverage * settings.strength);
      const float weight = 1.0f - std::pow(1.0f - std::min(c, 1.0f), spacing);
      if (!(weight > 0))
        continue;
      float *pixel = &block.samples[source.index(x, y)];
      const float *value = &filtered[(std::size_t(y - area.y0) * std::size_t(area.width()) +
                                      std::size_t(x - area.x0)) *
                                     n];
      for (std::size_t k = 0; k < n; ++k)
        pixel[k] += (value[k] - pixel[k]) * weight;
    }
}

} // namespace engine
