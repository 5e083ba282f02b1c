/*
 * Moves one component of a layer's pixels to a colour's value by reading the affected rectangle as
 * floats, blending in memory and writing it back. The layer, its locks and the channel number are
 * checked before pixels are read, and both reads finish before the single write. The blend runs in
 * parallel bands that share the sample and weight buffers but touch separate pixels.
 */
#include "channel_cmds/clear_color_channel.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "channel_cmds/plane_bands.hpp"
#include "selection_canvas.hpp"

#include "color/mode_conversion.hpp"
#include "doc/document.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace engine {
namespace {

// `label` names the operation in the out-of-memory text.
EngineResult<std::vector<float>> read_region(const raster::Surface &surface,
                                             const geom::IntRect &rect, const char *label) {
  auto pixels = raster::try_read_rect_f32(surface, rect);
  if (!pixels)
    return std::unexpected(EngineError::message(
        fmt::format("not enough memory for {} ({}); the document was not changed", label,
                    pixels.error().display())));
  return std::move(*pixels);
}

} // namespace

EngineResult<void> clear_color_channel(doc::Document &document, std::uint64_t layer,
                                       std::uint32_t channel, const std::array<float, 4> &colour) {
  const geom::IntRect region = selected_canvas_rect(document);
  const auto surface = check_layer_target_editable(document, layer, nlohmann::json::object());
  if (!surface)
    return std::unexpected(surface.error());
  raster::Surface &pixels = **surface;
  // Converting to the surface's own format gives one value per stored sample, so `channel` indexes
  // the fill and the pixel samples alike.
  const std::vector<float> fill =
      color::rgb_to_pixel_values(pixels.format, {colour[0], colour[1], colour[2], 1.0f});
  if (channel >= fill.size())
    return std::unexpected(
        EngineError::message(fmt::format("no colour channel {} in this layer", channel)));
  // Nothing to clear is a success, but a locked layer or a bad channel has already been reported
  // by now.
  if (region.empty())
    return {};
  const float t = fill[channel];
  std::vector<float> weights;
  if (document.selection) {
    auto read = read_region(document.selection->surface, region, "clearing a channel selection");
    if (!read)
      return std::unexpected(read.error());
    weights = std::move(*read);
  }
  auto samples = read_region(pixels, region, "clearing a channel");
  if (!samples)
    return std::unexpected(samples.error());
  const std::size_t stride = pixels.format.samples_per_pixel();
  // Only the first sample of each selection pixel is used as its weight.
  const std::size_t weight_stride =
      document.selection ? document.selection->surface.format.samples_per_pixel() : 0;
  const bool selected = document.selection.has_value();
  for_pixel_bands(samples->size() / stride, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      float &v = (*samples)[k * stride + channel];
      if (!selected) {
        // The weighted formula with a weight of 1, so no selection and full selection round to the
        // same float.
        v = (t - v) + v;
        continue;
      }
      const std::size_t at = k * weight_stride;
      // A pixel without a weight counts as unselected and keeps its value. With v 0.2, t 1.0 and w
      // 0.25 the result is 0.8 * 0.25 + 0.2 = 0.4.
      const float w = at < weights.size() ? std::clamp(weights[at], 0.0f, 1.0f) : 0.0f;
      v = (t - v) * w + v;
    }
  });
  if (auto written = raster::try_write_rect_f32(pixels, region, *samples); !written)
    return std::unexpected(EngineError::message(
        fmt::format("not enough memory for this operation ({}); the document was not changed",
                    written.error().display())));
  raster::prune_default_tiles(pixels);
  return {};
}

} // namespace engine
