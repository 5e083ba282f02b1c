#pragma once
// What every dab of a stroke is stamped with, prepared once per stroke: the clamped brush and,
// for a sampled tip, its mip chain (level 0 the tip at full resolution, each further level
// halving the one before, down to 1 x 1). The chain is immutable and shared by reference count
// between a renderer and its previews. An unusable tip image falls back to the round tip.

#include "paint/brush.hpp"
#include "paint/gray_tile.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace paint {

struct TipLevel {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<float> values; // row-major, 0..1
};

using TipMips = std::vector<TipLevel>;

struct DabParams {
  BrushSettings settings; // clamped
  std::shared_ptr<const TipMips> tip;
};

DabParams dab_params_from_settings(const BrushSettings &settings);

// The tile must be well formed.
TipMips tip_mip_chain(const GrayTile &tile);

} // namespace paint
