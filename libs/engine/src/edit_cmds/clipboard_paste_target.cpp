/*
 * Blends the clipboard's grey value into one sample of an existing surface instead of adding a
 * layer. Both entry points follow the same path: fetch the clipboard and active entry, place the
 * pixels, copy the document, find the target in that copy, blend, clear the selection and commit.
 * They differ in how the target is found and which sample is written. Since the blending works on
 * the copy, an error return at any stage leaves the open document as it was.
 */
#include "edit_cmds/clipboard_paste_target.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "edit_cmds/clipboard_placement.hpp"
#include "edit_cmds/clipboard_support.hpp"

#include "engine/clipboard.hpp"
#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "base/parallel.hpp"
#include "doc/document.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>

namespace engine {
namespace {

using nlohmann::json;

// Rows per band when blending is split up for parallel work.
constexpr std::int64_t kBandRows = 64;
constexpr std::string_view kStage = "pasting pixels";

EngineError memory_error(std::string_view detail) {
  return EngineError::message(
      fmt::format("not enough memory for {} ({}); the document was not changed", kStage, detail));
}

// Sample `channel` of every pixel of `rect` in the target moves toward the pasted grey by the
// pasted alpha times the mask; the pixel's other samples stay.
EngineResult<void> blend_grey(raster::Surface &target, std::size_t channel,
                              const raster::Surface &pasted, const geom::IntRect &rect,
                              const raster::Surface *mask) {
  // This read reports a failure as a value, while the two reads below can throw std::bad_alloc.
  // Both kinds end in the same memory message, so callers see one sort of error.
  auto values = raster::try_read_rect_f32(target, rect);
  if (!values)
    return std::unexpected(memory_error(values.error().display()));
  std::vector<float> colours;
  std::vector<float> coverage;
  try {
    colours = raster::read_rect_display_rgba_f32(pasted, rect);
    if (mask)
      coverage = raster::read_rect_f32(*mask, rect);
  } catch (const std::bad_alloc &) {
    return std::unexpected(memory_error(fmt::format("{} pixels", rect.width() * rect.height())));
  }
  const std::size_t samples = target.format.samples_per_pixel();
  const std::int64_t width = rect.width();
  std::vector<float> &out = *values;
  (void)base::parallel_bands(
      0, rect.height(), kBandRows, [&](std::int64_t begin, std::int64_t end) {
        // Pixels are numbered row by row within `rect`, not on the canvas: with a width of 100,
        // band rows 64 to 128 cover indices 6400 to 12799. Bands don't overlap, so each writes its
        // own part of `out` without locking.
        for (std::int64_t i = begin * width; i < end * width; ++i) {
          const auto p = static_cast<std::size_t>(i);
          const float *rgba = &colours[p * 4];
          const float grey = 0.299f * rgba[0] + 0.587f * rgba[1] + 0.114f * rgba[2];
          // Coverage is indexed by pixel with no sample stride, so a mask must have one sample per
          // pixel. Without a mask the alpha alone decides, and the clamp stops the result from
          // overshooting the grey.
          const float weight = std::clamp(rgba[3] * (mask ? coverage[p] : 1.0f), 0.0f, 1.0f);
          float &value = out[p * samples + channel];
          // A weight of 0 keeps the old value and 1 replaces it. For example 0.2 moving toward a
          // grey of 0.8 at weight 0.5 becomes 0.5.
          value += (grey - value) * weight;
        }
      });
  // Written back in one go after all bands are done, so the target is not touched while blending
  // is still running.
  if (auto written = raster::try_write_rect_f32(target, rect, out); !written)
    return std::unexpected(memory_error(written.error().display()));
  return {};
}

// The pasted pixels and where they land on the canvas.
struct PlacedPixels {
  // Kept beside the pixels because the command's answer reports it.
  PasteOffset offset;
  raster::Surface pixels;
  geom::IntRect rect; // their painted bounds within the canvas; may be empty
};

PlacedPixels placed_pixels(const ClipboardContent &clipboard, const doc::Document &document,
                           const json &params, bool in_place) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  const PasteOffset offset = paste_offset(clipboard, canvas, params, in_place);
  raster::Surface pixels = shift_surface(clipboard.pixels, offset.dx, offset.dy);
  // Clipping to the canvas means pasted pixels that land outside it are dropped, and the buffers
  // in blend_grey cover no more than the canvas.
  const geom::IntRect rect = raster::intersect(raster::content_bounds(pixels), canvas);
  return {offset, std::move(pixels), rect};
}

EngineResult<void> blend_placed(raster::Surface &target, std::size_t channel,
                                const PlacedPixels &placed, const raster::Surface *mask) {
  // A paste that lands wholly off the canvas, or has nothing painted, is not an error: nothing is
  // blended, yet the caller still clears the selection and commits its step.
  if (!placed.rect.empty())
    if (auto blended = blend_grey(target, channel, placed.pixels, placed.rect, mask); !blended)
      return blended;
  raster::prune_default_tiles(target);
  return {};
}

json offset_json(const PasteOffset &offset) { return json::array({offset.dx, offset.dy}); }

} // namespace

EngineResult<json> paste_into_color_channel(Engine &engine, const json &params,
                                            std::uint32_t channel, bool in_place,
                                            const raster::Surface *mask, std::string step_name) {
  const auto source = paste_source(engine);
  if (!source)
    return std::unexpected(source.error());
  const auto &[clipboard, entry] = *source;
  if (!entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const std::uint64_t layer = *entry->active_layer;
  const PlacedPixels placed = placed_pixels(*clipboard, *entry->state, params, in_place);
  // The target found below lies within this copy, so `next` has to stay put until blending is done
  // and may be moved only into the commit.
  doc::Document next = *entry->state;
  // Receives an empty object rather than the caller's parameters, so the layer is determined by
  // the active layer's id alone.
  auto target = check_layer_target_editable(next, layer, json::object());
  if (!target)
    return std::unexpected(target.error());
  // Channels count from 0, so three colour channels allow 0 to 2. The check also keeps the sample
  // index in blend_grey within the pixel's colour samples.
  if (channel >= (*target)->format.color_channels())
    return std::unexpected(
        EngineError::message(fmt::format("no colour channel {} in this layer", channel)));
  if (auto blended = blend_placed(**target, channel, placed, mask); !blended)
    return std::unexpected(blended.error());
  next.selection.reset();
  commit_document_state(engine, std::move(next), std::move(step_name));
  return json{{"layer", layer}, {"offset", offset_json(placed.offset)}};
}

EngineResult<json> paste_into_target(Engine &engine, const json &params, bool in_place,
                                     const raster::Surface *mask, std::string step_name) {
  const auto source = paste_source(engine);
  if (!source)
    return std::unexpected(source.error());
  const auto &[clipboard, entry] = *source;
  const PlacedPixels placed = placed_pixels(*clipboard, *entry->state, params, in_place);
  doc::Document next = *entry->state;
  // Resolved against the copy, with the entry's active layer passed along for targets that belong
  // to a layer.
  auto target = resolve_edit_target(next, entry->active_layer, params);
  if (!target)
    return std::unexpected(target.error());
  // These surfaces hold a single channel, so the grey goes into sample 0.
  if (auto blended = blend_placed(*target->surface, 0, placed, mask); !blended)
    return std::unexpected(blended.error());
  next.selection.reset();
  commit_document_state(engine, std::move(next), std::move(step_name));
  const bool names_target = params.is_object() && params.contains("target");
  return json{{"target", names_target ? params.at("target") : json(nullptr)},
              {"offset", offset_json(placed.offset)}};
}

} // namespace engine
