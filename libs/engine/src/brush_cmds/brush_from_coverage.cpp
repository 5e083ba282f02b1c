/*
 * Turns a coverage image into a brush record in one pass: find the painted rectangle, check its
 * size, convert its values to 16-bit samples and place them as the tip of a default brush.
 */
#include "brush_cmds/brush_from_coverage.hpp"

#include "brush_cmds/current_brush.hpp"

#include "settings/gray_tile_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

constexpr float kPaintThreshold = 0.0001f;

struct Bounds {
  std::uint32_t x0, y0, x1, y1; // half-open; empty when x1 == 0
};

Bounds painted_bounds(std::span<const float> coverage, std::uint32_t width, std::uint32_t height) {
  // Starts inside out so that the first painted pixel sets all four sides: with width 10, a pixel
  // at x = 3 turns 10 and 0 into 3 and 4.
  Bounds b{width, height, 0, 0};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t i = std::size_t{y} * width + x;
      // Written as a negated comparison so that NaN is skipped as well.
      if (i >= coverage.size() || !(coverage[i] > kPaintThreshold))
        continue;
      b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
    }
  return b;
}

std::uint16_t sample_of(float value) {
  // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 32767.5, then 32768.
  return static_cast<std::uint16_t>(std::clamp(value, 0.0f, 1.0f) * 65535.0f + 0.5f);
}

} // namespace

EngineResult<json> brush_from_coverage(std::string_view command, std::span<const float> coverage,
                                       std::uint32_t width, std::uint32_t height) {
  const Bounds b = painted_bounds(coverage, width, height);
  // A painted pixel makes x1 at least 1, so 0 can only mean that none was found.
  if (b.x1 == 0)
    return std::unexpected(invalid_params_error(
        std::string(command), "the pixels contain no paint (all white or transparent)"));
  const std::uint32_t w = b.x1 - b.x0;
  const std::uint32_t h = b.y1 - b.y0;
  if (std::max(w, h) > kMaxBrushTipSide)
    return std::unexpected(invalid_params_error(
        std::string(command),
        fmt::format("too large for a brush tip ({}\u00d7{}; max {} px)", w, h, kMaxBrushTipSide)));
  auto samples = std::make_shared<std::vector<std::uint16_t>>(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      (*samples)[std::size_t{y} * w + x] =
          sample_of(coverage[std::size_t{b.y0 + y} * width + b.x0 + x]);
  json brush = default_brush_record();
  brush["tip"] = {{"sampled", settings::gray_tile_json(paint::GrayTile{w, h, std::move(samples)})}};
  // The longer side sets the size: a tip of 40 by 25 gives 40.
  brush["size"] = static_cast<double>(std::max(w, h));
  brush["spacing"] = 0.25;
  brush["pressureSize"] = false;
  return brush;
}

} // namespace engine
