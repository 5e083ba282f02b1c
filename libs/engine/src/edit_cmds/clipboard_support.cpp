/*
 * Small helpers shared by the clipboard commands. Clipboard records are const and reference
 * counted, so storing a new one never alters a record that a running paste still holds.
 */
#include "edit_cmds/clipboard_support.hpp"

#include "engine/engine.hpp"

#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {

EngineResult<PasteSource> paste_source(const Engine &engine) {
  PasteSource source{engine.clipboard, active_entry(engine)};
  if (!source.clipboard)
    return std::unexpected(EngineError::message("the clipboard is empty"));
  if (!source.entry)
    return std::unexpected(EngineError::no_document());
  return source;
}

// The pointer is borrowed from the document and is valid only while that document keeps its
// selection.
const raster::Surface *selection_surface(const doc::Document &document) noexcept {
  return document.selection ? &document.selection->surface : nullptr;
}

// Takes a count of floats but reports bytes: with four-byte floats, 1000 reads as 4000 bytes.
EngineError allocation_error(std::string_view stage, std::size_t floats) {
  return EngineError::message(
      fmt::format("not enough memory for {} ({} bytes); the document was not changed", stage,
                  floats * sizeof(float)));
}

bool mode_takes_layers(color::ColorMode mode) noexcept {
  using color::ColorMode;
  return mode == ColorMode::Grayscale || mode == ColorMode::Rgb || mode == ColorMode::Cmyk ||
         mode == ColorMode::Lab;
}

nlohmann::json rect_json(const geom::IntRect &rect) {
  return {rect.x0, rect.y0, rect.width(), rect.height()};
}

nlohmann::json store_clipboard(Engine &engine, ClipboardContent content) {
  // Built first, because `content` is moved from below.
  nlohmann::json result{{"bounds", rect_json(content.bounds)}};
  // Releasing the old record before making the new one lets its memory go early, unless someone
  // else still holds a reference.
  engine.clipboard.reset();
  engine.clipboard = std::make_shared<const ClipboardContent>(std::move(content));
  return result;
}

} // namespace engine
