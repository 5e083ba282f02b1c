#pragma once
// Keeping every artboard on the canvas after layers moved: the whole document shifted by whole
// pixels, and the canvas grown around the artboards.
//
// A document shift moves everything placed in document pixels alike, whatever the locks: every
// layer (pixels, masks linked or not, vector content, artboards, placements), the alpha
// channels, the quick mask, the selection, guides, paths, slices, notes and the ruler origin.

#include <cstdint>

namespace doc {
struct Document;
}

namespace engine {

inline constexpr std::uint32_t max_canvas_side = 300000;

void translate_document(doc::Document &document, std::int32_t dx, std::int32_t dy);

// When an artboard reaches left of or above the canvas the document shifts right and down so
// that the leftmost and topmost artboard edges land on 0; the canvas then covers itself and
// every artboard, each side 1..300000. Nothing changes when every artboard lies on the canvas.
void fit_canvas_to_artboards(doc::Document &document);

} // namespace engine
