/*
 * Pastes the clipboard so that it shows only through the selection or only around it.
 * paste_into_selection first turns the selection into a mask surface and centres the parameters on
 * it, then chooses among a colour channel, another target surface and a masked layer. The first
 * two borrow the mask while blending, whereas the layer route takes ownership and stores it as the
 * layer's mask. The mask must be made before the commit, because each route commits a state whose
 * selection has been cleared.
 */
#include "edit_cmds/clipboard_paste_into.hpp"

#include "edit_cmds/clipboard_paste.hpp"
#include "edit_cmds/clipboard_paste_target.hpp"
#include "edit_cmds/clipboard_placement.hpp"

#include "engine/clipboard.hpp"
#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "doc/mask.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

using nlohmann::json;

// 1 everywhere, outside the canvas included, but 1 - the selection over its painted bounds.
raster::Surface inverted_selection(const doc::Document &document) {
  // The caller must have checked that a selection exists. The new surface starts at 1 by default,
  // so only pixels the selection paints need writing; a selection with nothing painted on the
  // canvas gives a mask of 1 throughout.
  const raster::Surface &selection = document.selection->surface;
  raster::Surface inverse = raster::new_surface_filled(selection.format, std::vector<float>{1});
  const geom::IntRect rect =
      raster::intersect(raster::content_bounds(selection), doc::canvas_rect(document));
  if (rect.empty())
    return inverse;
  std::vector<float> values = raster::read_rect_f32(selection, rect);
  const std::size_t samples = selection.format.samples_per_pixel();
  // The step is one whole pixel, so only its first sample is inverted: a coverage of 0.25 becomes
  // 0.75.
  for (std::size_t i = 0; i < values.size(); i += samples)
    values[i] = 1.0f - values[i];
  raster::write_rect_f32(inverse, rect, values);
  raster::prune_default_tiles(inverse);
  return inverse;
}

// The caller's parameters with "center" on the selection's bounds unless the caller gave one.
json centred_params(const doc::Document &document, const json &params) {
  // Parameters that are not an object are replaced by an empty one, because a key can't be set on
  // an array or a number.
  json centred = params.is_object() ? params : json::object();
  // Only the presence of the key is tested. A malformed "center" is passed on as it is, and
  // paste_offset then falls back to the canvas centre.
  if (!centred.contains("center")) {
    const geom::IntRect b = raster::content_bounds(document.selection->surface);
    // Setting "center" also stops paste_offset from leaving the pixels in place when they already
    // fit the canvas. The corners are widened to double before adding, so the sum can't overflow
    // int32; edges 10 and 15 give 12.5.
    centred["center"] = {(static_cast<double>(b.x0) + b.x1) / 2.0,
                         (static_cast<double>(b.y0) + b.y1) / 2.0};
  }
  return centred;
}

// Expects an active document, which paste_into_selection has checked. The mask is added between
// building the state and committing it, so layer and mask arrive in the same step.
EngineResult<json> paste_masked_layer(Engine &engine, const json &params, raster::Surface mask,
                                      std::string step_name) {
  const std::shared_ptr<const ClipboardContent> clipboard = engine.clipboard;
  if (!clipboard)
    return std::unexpected(EngineError::message("the clipboard is empty"));
  const DocumentEntry &entry = *active_entry(engine);
  const PasteOffset offset =
      paste_offset(*clipboard, doc::canvas_rect(*entry.state), params, false);
  auto pasted = pasted_layer_state(engine, *clipboard, offset);
  if (!pasted)
    return std::unexpected(pasted.error());
  doc::Layer *layer = doc::layer_by_index_path(pasted->state, pasted->top);
  // The mask is not moved by the paste offset: it was made from the selection in canvas
  // coordinates and has to stay there while the pixels move. It replaces any mask the copied layer
  // brought along.
  doc::Mask layer_mask;
  layer_mask.surface = std::move(mask);
  layer->mask = std::move(layer_mask);
  return commit_paste(engine, std::move(*pasted), offset, std::move(step_name));
}

} // namespace

EngineResult<json> paste_into_selection(Engine &engine, const json &params, bool outside) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const doc::Document &document = *entry->state;
  if (!document.selection)
    return std::unexpected(EngineError::message("Paste Into needs a selection"));
  // A copy in both cases, since the document's state is const and the layer route moves the mask
  // away.
  raster::Surface mask = outside ? inverted_selection(document) : document.selection->surface;
  const json centred = centred_params(document, params);
  const std::string step_name = outside ? "Paste Outside" : "Paste Into";
  // The routing tests read the caller's own parameters; the centred copy differs only in "center"
  // and serves for placement.
  if (pastes_into_color_channel(*entry, params))
    return paste_into_color_channel(engine, centred, entry->channel_target.index, false, &mask,
                                    step_name);
  if (parse_edit_target(params).kind != EditTarget::Kind::Pixels)
    return paste_into_target(engine, centred, false, &mask, step_name);
  return paste_masked_layer(engine, centred, std::move(mask), step_name);
}

} // namespace engine

namespace engine::edit_cmds {

EngineResult<nlohmann::json> edit_paste_into(Engine &engine, const nlohmann::json &params) {
  return paste_into_selection(engine, params, false);
}

EngineResult<nlohmann::json> edit_paste_outside(Engine &engine, const nlohmann::json &params) {
  return paste_into_selection(engine, params, true);
}

} // namespace engine::edit_cmds
