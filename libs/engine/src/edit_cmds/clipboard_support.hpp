#pragma once
// What the clipboard commands share: the selection as coverage, the memory refusal of a buffer,
// the "bounds" answer and storing a new clipboard record.

#include "engine/clipboard.hpp"
#include "engine/engine_error.hpp"

#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <string_view>

namespace doc {
struct Document;
}
namespace raster {
struct Surface;
}

namespace engine {

struct DocumentEntry;
struct Engine;

// What a paste works from: its own reference to the clipboard record and the active entry.
struct PasteSource {
  std::shared_ptr<const ClipboardContent> clipboard;
  const DocumentEntry *entry = nullptr;
};

// "the clipboard is empty", else NoDocument without an active document.
[[nodiscard]] EngineResult<PasteSource> paste_source(const Engine &engine);

// The document's selection surface, or null without a selection.
const raster::Surface *selection_surface(const doc::Document &document) noexcept;

// "not enough memory for {stage} ({count} floats); the document was not changed".
EngineError allocation_error(std::string_view stage, std::size_t floats);

// Grayscale, Rgb, Cmyk and Lab documents take whole copied layers; the other modes only pixels.
bool mode_takes_layers(color::ColorMode mode) noexcept;

// [x0, y0, width, height].
nlohmann::json rect_json(const geom::IntRect &rect);

// Replaces the engine's clipboard (the old record is dropped first) and answers
// {"bounds": [x0, y0, width, height]} of the new one.
nlohmann::json store_clipboard(Engine &engine, ClipboardContent content);

} // namespace engine
