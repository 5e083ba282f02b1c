/*
 * Turns the engine's clipboard into a fresh single-layer document. The bounds are checked before
 * anything is built, so an error return leaves the engine's document list as it was. The pixels
 * are then shifted to the origin, converted if their format differs from the layer's, wrapped in a
 * layer and handed over with the finished document. The command handler only forwards here, and a
 * plain paste with no active document ends up here too.
 */
#include "edit_cmds/clipboard_new_document.hpp"

#include "layer_cmds/structure_support.hpp"

#include "engine/clipboard.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/format_conversion.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/translate.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace engine {
namespace {

raster::Surface moved_to_origin(const raster::Surface &pixels, const geom::IntRect &bounds) {
  if (bounds.x0 == 0 && bounds.y0 == 0)
    return pixels;
  // The shift is the negated corner: bounds starting at (30, -5) move by (-30, 5).
  return raster::translate_surface(pixels, -bounds.x0, -bounds.y0, raster::content_bounds(pixels));
}

} // namespace

EngineResult<nlohmann::json> new_document_from_clipboard(Engine &engine) {
  const std::shared_ptr<const ClipboardContent> clipboard = engine.clipboard;
  if (!clipboard)
    return std::unexpected(EngineError::message("the clipboard is empty"));
  const geom::IntRect &bounds = clipboard->bounds;
  if (bounds.empty())
    return std::unexpected(EngineError::message("the clipboard image has no size"));
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  // The lowest int32 has no positive counterpart, so negating it in moved_to_origin would
  // overflow; such an origin is refused before any work is done.
  if (bounds.x0 == lowest || bounds.y0 == lowest)
    return std::unexpected(EngineError::message(
        "the clipboard origin is outside the coordinate range for a new document"));
  const auto width = static_cast<std::uint32_t>(bounds.width());
  const auto height = static_cast<std::uint32_t>(bounds.height());
  const color::PixelFormat &source = clipboard->pixels.format;
  doc::Document document = doc::new_document("Untitled", width, height, source.mode, source.sample);
  if (clipboard->resolution && std::isfinite(*clipboard->resolution) && *clipboard->resolution > 0)
    document.resolution_dpi = *clipboard->resolution;
  raster::Surface pixels = moved_to_origin(clipboard->pixels, bounds);
  const color::PixelFormat format{source.mode, source.sample, true};
  if (pixels.format != format)
    pixels = raster::convert_pixel_format(pixels, format);
  document.layers.push_back(
      layer_cmds::new_pixel_layer(doc::unique_layer_name(document, "Layer"), std::move(pixels)));
  // The document is moved away here, so from this point it is reached only through the engine by
  // the returned index.
  const std::size_t index = add_document(engine, std::move(document));
  DocumentEntry &entry = engine.documents[index];
  // Nothing of it has been saved yet.
  entry.clean_revision = entry.revision - 1;
  return nlohmann::json{{"document", index}, {"width", width}, {"height", height}};
}

} // namespace engine

namespace engine::edit_cmds {

EngineResult<nlohmann::json> file_new_from_clipboard(Engine &engine, const nlohmann::json &) {
  return new_document_from_clipboard(engine);
}

} // namespace engine::edit_cmds
