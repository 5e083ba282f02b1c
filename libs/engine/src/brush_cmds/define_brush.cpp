/*
 * Turns the selected part of the active pixel layer into a sampled brush tip, stores it as a
 * preset and makes it current. brush_define_from_selection first checks the name, document,
 * selection and layer, then brush_rect gives the area, darkness_mask turns its pixels into one
 * paint amount each, and brush_from_coverage builds the brush record. The engine is changed only
 * after all of that has succeeded, so a refusal or a lack of memory leaves presets and brush as
 * they were.
 */
#include "brush_cmds/brush_handlers.hpp"

#include "brush_cmds/brush_from_coverage.hpp"
#include "brush_cmds/current_brush.hpp"
#include "brush_cmds/preset_pick.hpp"

#include "base/parallel.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <vector>

namespace engine::brush_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kCommand = "brush.defineFromSelection";
constexpr std::int64_t kRowsPerBand = 16;

EngineError out_of_memory() {
  return EngineError::message("not enough memory for defining a brush from the selection; the "
                              "document was not changed");
}

EngineError refused(const char *text) { return invalid_params_error(std::string(kCommand), text); }

// The painted part of the selection, cut to the canvas.
geom::IntRect brush_rect(const doc::Document &document) {
  // The caller must have checked that a selection exists, since it is dereferenced here.
  const geom::IntRect painted = raster::content_bounds(document.selection->surface);
  const geom::IntRect canvas = doc::canvas_rect(document);
  // A selection wholly outside the canvas gives crossed edges: painted columns 900 to 950 on a
  // canvas 800 wide give x0 = 900 and x1 = 800. The caller therefore tests rect.empty() before a
  // width or height is used as a size.
  return {std::max(painted.x0, canvas.x0), std::max(painted.y0, canvas.y0),
          std::min(painted.x1, canvas.x1), std::min(painted.y1, canvas.y1)};
}

// The darkness of each pixel (grey weights 0.3, 0.59, 0.11) times its alpha and its selection
// coverage: black, opaque, fully selected pixels paint fully.
EngineResult<std::vector<float>> darkness_mask(const raster::Surface &pixels,
                                               const raster::Surface &selection,
                                               const geom::IntRect &rect) {
  auto coverage = raster::try_read_rect_f32(selection, rect);
  if (!coverage)
    return std::unexpected(out_of_memory());
  const auto width = static_cast<std::size_t>(rect.width());
  const std::size_t count = width * static_cast<std::size_t>(rect.height());
  // Values per pixel in the coverage read, worked out from its size; the guards avoid dividing by
  // zero and keep the step at 1 or more.
  const std::size_t channels = count == 0 ? 1 : std::max<std::size_t>(coverage->size() / count, 1);
  std::vector<float> rgba;
  try {
    // Four floats a pixel, so 4000 × 4000 pixels need 256 MB; a failed allocation becomes an error
    // result.
    rgba.resize(count * 4);
  } catch (const std::bad_alloc &) {
    return std::unexpected(out_of_memory());
  }
  std::vector<float> &mask = *coverage; // rewritten in place, one value per pixel
  (void)base::parallel_bands(rect.y0, rect.y1, kRowsPerBand, [&](std::int64_t y0, std::int64_t y1) {
    const geom::IntRect band{rect.x0, static_cast<std::int32_t>(y0), rect.x1,
                             static_cast<std::int32_t>(y1)};
    // Bands index from the top of the rectangle, not the canvas: with rect.y0 = 10 and a width of
    // 100, a band starting at row 26 begins at pixel 1600, float 6400. Bands so write to separate
    // parts of the buffer.
    const std::size_t first = static_cast<std::size_t>(y0 - rect.y0) * width;
    const std::size_t pixels_in_band = static_cast<std::size_t>(y1 - y0) * width;
    raster::read_rect_display_rgba_f32(pixels, band,
                                       std::span(rgba).subspan(first * 4, pixels_in_band * 4));
    for (std::size_t i = first; i < first + pixels_in_band; ++i) {
      const float *p = &rgba[i * 4];
      const float dark = 1 - (0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]);
      // Black at alpha 1 and coverage 0.5 gives 0.5, white gives 0. The result goes into the
      // pixel's own red slot, already read, and not into the mask: with several values per pixel,
      // mask[i] can be coverage that another band has yet to read.
      rgba[i * 4] = std::clamp(dark * p[3] * mask[i * channels], 0.0f, 1.0f);
    }
  });
  // Packs the results to one value per pixel once every band is done, then drops the surplus
  // length.
  for (std::size_t i = 0; i < count; ++i)
    mask[i] = rgba[i * 4];
  mask.resize(count);
  // The mask is a reference into the coverage result, so without the move the whole buffer would
  // be copied.
  return std::move(mask);
}

} // namespace

EngineResult<json> brush_define_from_selection(Engine &engine, const json &params) {
  auto name = preset_name_param(params, kCommand);
  if (!name)
    return std::unexpected(name.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const doc::Document &document = *entry->state;
  if (!document.selection)
    return std::unexpected(refused("no selection"));
  if (!entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *entry->active_layer);
  const auto *raster = layer ? std::get_if<doc::RasterContent>(&layer->content) : nullptr;
  if (!raster)
    return std::unexpected(refused("not a pixel layer"));
  const geom::IntRect rect = brush_rect(document);
  if (rect.empty())
    return std::unexpected(refused("the selection is empty"));
  auto mask = darkness_mask(raster->surface, document.selection->surface, rect);
  if (!mask)
    return std::unexpected(mask.error());
  auto made = brush_from_coverage(kCommand, *mask, static_cast<std::uint32_t>(rect.width()),
                                  static_cast<std::uint32_t>(rect.height()));
  if (!made)
    return std::unexpected(made.error());
  // Copied out because the record is moved into the engine before the reply is built from the
  // tip's width and height.
  const json tile = (*made)["tip"]["sampled"];
  upsert_brush_preset(engine,
                      {{"name", *name},
                       {"brush", *made},
                       {"builtin", false},
                       {"group", ""},
                       {"folder", json::array()},
                       {"captures", {{"size", true}, {"toolSettings", true}, {"color", false}}}});
  // Set before set_current_brush raises the revision, so the new name and the new settings belong
  // to the same revision.
  engine.brush.preset = *name;
  set_current_brush(engine, std::move(*made));
  return json{{"name", *name}, {"width", tile["width"]}, {"height", tile["height"]}};
}

} // namespace engine::brush_cmds
