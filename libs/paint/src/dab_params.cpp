/*
 * Turns brush settings into the parameters that stamping reads: the clamped settings and, for a
 * well-formed tip image, a chain of ever smaller averaged copies of it.
 */
#include "paint/dab_params.hpp"

namespace paint {

// Each level halves the one before, rounding up, until both sides are 1: 5 × 3 gives 3 × 2, then 2
// × 1, then 1 × 1.
TipMips tip_mip_chain(const GrayTile &tile) {
  TipMips levels;
  TipLevel first{tile.width, tile.height, {}};
  first.values.reserve(tile.samples->size());
  for (const std::uint16_t s : *tile.samples)
    first.values.push_back(static_cast<float>(s) / 65535.0f);
  levels.push_back(std::move(first));
  while (levels.back().width > 1 || levels.back().height > 1) {
    const TipLevel &prev = levels.back();
    TipLevel next{(prev.width + 1) / 2, (prev.height + 1) / 2, {}};
    next.values.resize(std::size_t{next.width} * next.height);
    for (std::uint32_t y = 0; y < next.height; ++y)
      for (std::uint32_t x = 0; x < next.width; ++x) {
        float sum = 0;
        // Where a side is odd, the last cell covers fewer than four texels; dividing by the real
        // count keeps that border from darkening.
        int count = 0;
        for (std::uint32_t sy = 2 * y; sy < 2 * y + 2 && sy < prev.height; ++sy)
          for (std::uint32_t sx = 2 * x; sx < 2 * x + 2 && sx < prev.width; ++sx) {
            sum += prev.values[std::size_t{sy} * prev.width + sx];
            ++count;
          }
        next.values[std::size_t{y} * next.width + x] = sum / static_cast<float>(count);
      }
    levels.push_back(std::move(next));
  }
  return levels;
}

DabParams dab_params_from_settings(const BrushSettings &settings) {
  DabParams params;
  params.settings = clamped_brush(settings);
  if (settings.tip_image && settings.tip_image->well_formed())
    params.tip = std::make_shared<const TipMips>(tip_mip_chain(*settings.tip_image));
  return params;
}

} // namespace paint
