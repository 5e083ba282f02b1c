/*
 * Builds the replacement pixels for a selected area in one pass: it picks a sampling window around
 * the area, reads the layer and the selection over that window, splits the window into pixels to
 * fill and pixels to sample from, runs the synthesis on the layer's own samples and converts the
 * result to display RGBA. The buffers all cover the same window, so index i means the same pixel
 * in each and only the stride differs. The layer and the selection are only read, and the result
 * carries its window so that the caller can place it.
 */
#include "edit_cmds/fill_content_aware.hpp"

#include "algo/content_aware_fill.hpp"

#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/tile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace engine::edit_cmds {
namespace {

constexpr std::uint64_t kMaxWindowPixels = 400000000;
constexpr std::int64_t kMaxSide = 2147483647;

// One side of the window along an axis: [low, high) of the area within [first, last).
std::pair<std::int32_t, std::int32_t> window_side(std::int32_t low, std::int32_t high,
                                                  std::int32_t first, std::int32_t last,
                                                  std::int64_t side) {
  // The length never drops below the area itself, so the window covers it whole even when the area
  // is longer than the requested side.
  const std::int64_t length = std::max<std::int64_t>(side, std::int64_t{high} - low);
  if (length >= std::int64_t{last} - first)
    return {first, last};
  // For an area of 100..200, a side of 400 and bounds of 0..1000, the centred start is (300 - 400)
  // / 2 = -50; the clamp moves it to 0 and the window becomes [0, 400). The early return above
  // leaves only lengths below that of the bounds, so the clamp's lower limit cannot exceed its
  // upper one.
  std::int64_t start = (std::int64_t{low} + high - length) / 2;
  start = std::clamp<std::int64_t>(start, first, std::int64_t{last} - length);
  return {static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + length)};
}

EngineError memory_refusal(const std::string &why) {
  return EngineError::message(fmt::format(
      "not enough memory for Content-Aware fill ({}); the document was not changed", why));
}

} // namespace

geom::IntRect content_aware_sampling_rect(const geom::IntRect &area, const geom::IntRect &bounds) {
  if (area.empty())
    return {};
  const double w = std::max<double>(area.width(), 50);
  const double h = std::max<double>(area.height(), 50);
  // A 200 by 50 area gives sqrt(10000) * 4 = 400; a 10 by 10 area counts as 50 by 50 and gives
  // 200.
  const auto side = static_cast<std::int64_t>(
      std::min<double>(std::round(std::sqrt(w * h) * 4), static_cast<double>(kMaxSide)));
  const auto [x0, x1] = window_side(area.x0, area.x1, bounds.x0, bounds.x1, side);
  const auto [y0, y1] = window_side(area.y0, area.y1, bounds.y0, bounds.y1, side);
  return {x0, y0, x1, y1};
}

EngineResult<PixelSource> content_aware_fill_region(const raster::Surface &layer,
                                                    const raster::Surface &selection,
                                                    const geom::IntRect &canvas,
                                                    bool colour_adaptation, std::uint64_t seed) {
  const geom::IntRect area = raster::intersect(raster::content_bounds(selection), canvas);
  if (area.empty())
    return std::unexpected(EngineError::message("the selection is outside the canvas"));
  const geom::IntRect window = content_aware_sampling_rect(area, canvas);
  // The count is formed in 64 bits and checked before any read, so an oversized window is refused
  // before its buffers are allocated.
  const auto pixels =
      static_cast<std::uint64_t>(window.width()) * static_cast<std::uint64_t>(window.height());
  if (pixels > kMaxWindowPixels)
    return std::unexpected(
        EngineError::message("the selection is too large for Content-Aware fill"));
  auto samples = raster::try_read_rect_f32(layer, window);
  if (!samples)
    return std::unexpected(memory_refusal(samples.error().display()));
  auto coverage = raster::try_read_rect_f32(selection, window);
  if (!coverage)
    return std::unexpected(memory_refusal(coverage.error().display()));
  std::vector<std::uint8_t> hole, known;
  try {
    hole.assign(static_cast<std::size_t>(pixels), 0);
    known.assign(static_cast<std::size_t>(pixels), 0);
  } catch (const std::bad_alloc &) {
    return std::unexpected(
        memory_refusal(fmt::format("not enough memory for {} bytes", pixels * 2)));
  }
  const std::size_t mask_samples = selection.format.samples_per_pixel();
  for (std::size_t i = 0; i < hole.size(); ++i) {
    // Only the first sample of each selection pixel decides, and a faint value is enough, so soft
    // selection edges are synthesised too.
    const bool selected = (*coverage)[i * mask_samples] > 0;
    hole[i] = selected ? 1 : 0;
    known[i] = selected ? 0 : 1;
  }
  // With the whole window selected, as when the selection covers the entire canvas, there is
  // nothing to copy texture from.
  if (std::find(known.begin(), known.end(), 1) == known.end())
    return std::unexpected(EngineError::message(
        "Content-Aware fill needs pixels outside the area to fill to sample from"));
  const std::size_t channels = layer.format.samples_per_pixel();
  if (samples->size() != static_cast<std::size_t>(pixels) * channels)
    return std::unexpected(EngineError::message("could not read the layer pixels"));
  algo::ContentAwareFillOptions options;
  options.rotation_angles = algo::rotation_adaptation_angles("none");
  options.seed = seed;
  if (colour_adaptation)
    options.colour = {0.9f, 1.1f, 0.04f};
  const std::vector<float> filled = algo::content_aware_fill_plain(
      static_cast<std::uint64_t>(window.width()), static_cast<std::uint64_t>(window.height()),
      channels, *samples, hole, known, options);
  PixelSource source{{}, window};
  try {
    source.data.resize(static_cast<std::size_t>(pixels) * 4);
  } catch (const std::bad_alloc &) {
    return std::unexpected(
        memory_refusal(fmt::format("not enough memory for {} bytes", pixels * 16)));
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(pixels); ++i) {
    const color::Rgba rgba = raster::pixel_to_display_rgba(
        layer.format, std::span(filled).subspan(i * channels, channels));
    std::copy(rgba.begin(), rgba.end(), source.data.begin() + static_cast<std::ptrdiff_t>(i * 4));
  }
  return source;
}

} // namespace engine::edit_cmds
