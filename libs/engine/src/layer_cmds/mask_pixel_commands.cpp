/*
 * Moves coverage between the selection, a layer's alpha and its mask. One command turns the
 * inverted selection into a mask, one moves alpha out of the pixels into a mask, and one
 * multiplies a mask back into alpha and removes it. The last two edit a copy of the document and
 * commit it at the end, so an error on the way leaves the document as it was; the first hands its
 * finished mask to set_layer_masks.
 */
#include "layer_cmds/mask_pixel_commands.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "layer_cmds/layer_mask_commands.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "compose/mask_coverage.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "doc/mask_coverage.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// Multiplies the alpha of every pixel of a region buffer by its factor.
void scale_alpha(std::vector<float> &pixels, const color::PixelFormat &format,
                 const std::vector<float> &factors) {
  const std::size_t samples = format.samples_per_pixel();
  const std::size_t alpha = format.alpha_index();
  // The shorter of the two buffers sets the count, so neither is read past its end.
  const std::size_t count = std::min(pixels.size() / samples, factors.size());
  for (std::size_t i = 0; i < count; ++i)
    pixels[i * samples + alpha] *= factors[i];
}

// Covers the canvas and also pixels that reach beyond it: a canvas spanning x 0 to 100 with
// content from -20 to 50 gives -20 to 100. An empty side is left out of the union.
geom::IntRect coverage_rect(const doc::Document &document, const raster::Surface &pixels) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  const geom::IntRect bounds = raster::content_bounds(pixels);
  if (bounds.empty())
    return canvas;
  return canvas.empty() ? bounds : geom::int_rect_union(canvas, bounds);
}

} // namespace

EngineResult<json> mask_hide_selection(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const doc::Document &current = *entry->state;
  if (!current.selection)
    return std::unexpected(EngineError::message("no selection"));
  // Starting from a mask that reveals everything keeps the area outside the canvas visible, as
  // only the canvas is written below.
  doc::Mask mask = doc::new_mask_reveal_all();
  const geom::IntRect canvas = doc::canvas_rect(current);
  std::vector<float> values = raster::read_rect_f32(current.selection->surface, canvas);
  // Coverage is inverted, so a pixel selected at 0.25 stays 0.75 visible and a fully selected one
  // is hidden.
  for (float &value : values)
    value = 1.0f - value;
  raster::write_rect_f32_parallel(mask.surface, canvas, values);
  raster::prune_default_tiles(mask.surface);
  return set_layer_masks(engine, params, "Add Layer Mask", std::move(mask), true);
}

// The alpha is moved, not copied: the pixels become opaque within their bounds and the mask takes
// over their transparency. A mask already on the layer is replaced.
EngineResult<json> mask_from_transparency(Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // The surface returned here is written through below, so the check has to run on `next`, the
  // copy that gets committed.
  const auto pixels = check_layer_target_editable(next, *target, json::object());
  if (!pixels)
    return std::unexpected(pixels.error());
  raster::Surface &surface = **pixels;
  doc::Mask mask = doc::new_mask();
  const geom::IntRect bounds = raster::content_bounds(surface);
  if (!bounds.empty() && !surface.format.alpha) {
    // Every pixel of a surface without alpha is opaque: its painted area is revealed.
    raster::fill_rect(mask.surface, bounds, std::vector<float>{1.0f});
  } else if (!bounds.empty()) {
    // Only alpha changes, in the surface's own channels, so no colour makes a round trip
    // through display RGB.
    std::vector<float> values = raster::read_rect_f32(surface, bounds);
    const std::size_t samples = surface.format.samples_per_pixel();
    const std::size_t alpha = surface.format.alpha_index();
    std::vector<float> coverage(values.size() / samples);
    for (std::size_t i = 0; i < coverage.size(); ++i) {
      // An alpha of 0.4 goes into the mask as 0.4 and the pixel becomes 1, so their product is
      // still 0.4.
      coverage[i] = values[i * samples + alpha];
      values[i * samples + alpha] = 1.0f;
    }
    raster::write_rect_f32_parallel(mask.surface, bounds, coverage);
    raster::prune_default_tiles(mask.surface);
    raster::write_rect_f32_parallel(surface, bounds, values);
  }
  // The mask is brought to the document's depth before it is attached, and a failure here still
  // leaves the document unchanged.
  auto converted = convert_surface_format(std::move(mask), next.depth);
  if (!converted)
    return std::unexpected(converted.error());
  doc::layer_by_index_path(next, *target)->mask = std::move(*converted);
  commit_document_state(engine, std::move(next), "From Transparency");
  return json();
}

EngineResult<json> mask_apply(Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  doc::Layer *layer = doc::layer_by_index_path(next, *target);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*target));
  // A feathered mask has to be evaluated while it is still on the layer, because the exchange
  // below takes it off.
  std::optional<raster::Surface> feathered;
  const auto *raster_content = std::get_if<doc::RasterContent>(&layer->content);
  if (layer->mask && raster_content && compose::has_feathered_mask(*layer)) {
    // The vector mask is dropped from this temporary copy, so the coverage holds the layer mask
    // alone. The real layer keeps its vector mask, which would otherwise be baked into the alpha
    // as well.
    doc::Layer alone = *layer;
    alone.vector_mask.reset();
    // The area includes the content bounds, so the later read of those bounds stays inside what
    // was computed.
    feathered = compose::compute_mask_coverage(alone, coverage_rect(next, raster_content->surface));
  }
  // Takes the mask off the layer and keeps it for the calculation in one step. On an error return,
  // `next` is discarded and the document still has its mask.
  std::optional<doc::Mask> mask = std::exchange(layer->mask, std::nullopt);
  if (!mask)
    return std::unexpected(EngineError::message("the layer has no layer mask"));
  const auto pixels = check_layer_target_editable(next, *target, json::object());
  if (!pixels)
    return std::unexpected(pixels.error());
  raster::Surface &surface = **pixels;
  const geom::IntRect bounds = raster::content_bounds(surface);
  // A disabled mask hides nothing, so the pixels (and their shared tiles) stay as they are.
  if (!bounds.empty() && surface.format.alpha && mask->enabled) {
    std::vector<float> values = raster::read_rect_f32(surface, bounds);
    std::vector<float> coverage;
    if (feathered)
      coverage = raster::read_rect_f32(*feathered, bounds);
    else
      doc::mask_coverage(*mask, bounds, coverage);
    // An alpha of 0.8 under coverage 0.5 becomes 0.4, while the colour samples are left alone.
    scale_alpha(values, surface.format, coverage);
    raster::write_rect_f32_parallel(surface, bounds, values);
    raster::prune_default_tiles(surface);
  }
  commit_document_state(engine, std::move(next), "Apply Layer Mask");
  return json();
}

} // namespace engine::layer_cmds
