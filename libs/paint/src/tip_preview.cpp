/*
 * Shrinks a grey tile until neither side exceeds limit, by averaging square blocks of samples.
 * tip_preview picks the smallest whole block side that fits, then block_mean gives one output
 * sample per block, clipping the last row and column to the tile. A tile that is not well formed,
 * or a zero limit, gives an empty tile.
 */
#include "paint/tip_preview.hpp"

#include <algorithm>

namespace paint {
namespace {

std::uint32_t ceil_div(std::uint32_t a, std::uint32_t b) { return a / b + (a % b != 0 ? 1 : 0); }

std::uint16_t block_mean(const GrayTile &tip, std::uint32_t x0, std::uint32_t y0,
                         std::uint32_t side) {
  const std::uint32_t x1 = std::min(tip.width, x0 + side);
  const std::uint32_t y1 = std::min(tip.height, y0 + side);
  std::uint64_t sum = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x)
      sum += (*tip.samples)[std::uint64_t{y} * tip.width + x];
  const std::uint64_t mean = sum / (std::uint64_t{x1 - x0} * (y1 - y0));
  // Rounds to the nearest multiple of 257, the 16-bit values that 8-bit levels expand to: a mean
  // of 1000 becomes 1028.
  return static_cast<std::uint16_t>((mean + 128) / 257 * 257);
}

} // namespace

GrayTile tip_preview(const GrayTile &tip, std::uint32_t limit) {
  if (!tip.well_formed() || limit == 0)
    return {};
  // A 100 x 60 tile with limit 32 gets side 4 and a 25 x 15 preview.
  const std::uint32_t side = std::max(1u, ceil_div(std::max(tip.width, tip.height), limit));
  GrayTile preview{ceil_div(tip.width, side), ceil_div(tip.height, side), nullptr};
  std::vector<std::uint16_t> samples;
  samples.reserve(std::uint64_t{preview.width} * preview.height);
  for (std::uint32_t y = 0; y < preview.height; ++y)
    for (std::uint32_t x = 0; x < preview.width; ++x)
      samples.push_back(block_mean(tip, x * side, y * side, side));
  preview.samples = std::make_shared<const std::vector<std::uint16_t>>(std::move(samples));
  return preview;
}

} // namespace paint
