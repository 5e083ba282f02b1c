/*
 * Mixes a tile's samples with a source image, pixel by pixel, where mask coverage 1 keeps the tile
 * and 0 brings the source back.
 */
#include "algo/tile_blend.hpp"

#include "raster/region.hpp"

#include <algorithm>

namespace algo {
namespace {

// When the alphas differ, colours are weighted by alpha so that a transparent side adds no colour:
// with fa = 1, sa = 0 and m = 0.5, j is 0.5 and the colour stays that of f. Equal alphas need only
// the plain mix.
void blend_pixel(float *f, const float *s, std::size_t c, float m, bool has_alpha) noexcept {
  if (has_alpha && s[c - 1] != f[c - 1]) {
    const float fa = f[c - 1];
    const float sa = s[c - 1];
    const float j = (fa - sa) * m + sa;
    for (std::size_t k = 0; k + 1 < c; ++k)
      f[k] = j > 0 ? (f[k] * fa * m + s[k] * sa * (1 - m)) / j : 0.0f;
    f[c - 1] = j;
    return;
  }
  for (std::size_t k = 0; k < c; ++k)
    f[k] = (f[k] - s[k]) * m + s[k];
}

} // namespace

void blend_tile_by_mask(std::span<float> samples, const geom::IntRect &tile,
                        const raster::Surface &mask, const FloatImage &source, bool has_alpha) {
  const std::size_t c = source.channels;
  if (c == 0 || tile.empty())
    return;
  const std::vector<float> coverage = raster::read_rect_f32(mask, tile);
  const std::size_t mask_stride = mask.format.samples_per_pixel();
  const std::vector<float> zeros(c, 0.0f);
  std::size_t p = 0;
  for (std::int32_t y = tile.y0; y < tile.y1; ++y) {
    for (std::int32_t x = tile.x0; x < tile.x1; ++x, ++p) {
      if ((p + 1) * c > samples.size())
        return;
      const std::size_t mi = p * mask_stride;
      // Only the first mask sample of a pixel counts. Missing or NaN coverage becomes 0, which
      // selects the source.
      float m = mi < coverage.size() ? coverage[mi] : 0.0f;
      m = std::clamp(m == m ? m : 0.0f, 0.0f, 1.0f);
      if (m >= 1)
        continue;
      float *f = samples.data() + p * c;
      // Pixels outside the source blend towards zero in all channels.
      const float *s =
          source.contains(x, y) ? source.data.data() + source.index(x, y) : zeros.data();
      if (m <= 0)
        std::copy(s, s + c, f);
      else
        blend_pixel(f, s, c, m, has_alpha);
    }
  }
}

} // namespace algo
