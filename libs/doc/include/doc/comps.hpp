#pragma once
// Capturing the document's layer states for a layer comp, and finding the layers a comp names
// that the document no longer holds.

#include "doc/document.hpp"
#include "doc/layer_comp.hpp"

#include <cstdint>
#include <vector>

namespace doc {

// One state per layer in document order (doc::flatten_layers). The position is the top-left of
// the content bounds: the painted pixels of a pixel layer, an artboard's rectangle, the cached
// raster of text, shape and smart layers; other layers have none.
std::vector<CompState> capture_layer_comp(const Document &document);

// The state ids with no layer in the document, in state order (duplicates kept).
std::vector<std::uint64_t> missing_comp_layers(const LayerComp &comp, const Document &document);

} // namespace doc
