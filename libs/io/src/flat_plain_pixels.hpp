#pragma once
// The short road of a flat save. A document whose only layer is a visible raster layer that
// merges as it stands (Normal, full opacity and fill, no mask, no effects, blend-if or excluded
// channels) in the document's RGB or grey format at 8 or 16 bits merges into exactly its own
// pixels, fully transparent ones read as zero. Such a layer's canvas pixels are read straight
// from its tiles, in parallel bands of tile rows, into the flat layout the save writes; every
// other document goes through the compositor.

#include "codecs/flat_image.hpp"
#include "doc/document.hpp"
#include "io/io_error.hpp"

#include <expected>
#include <optional>

namespace io {

// Whether the flat image keeps alpha: fixed by the caller, or (no value) kept when some pixel
// is not fully opaque.
using AlphaChoice = std::optional<bool>;

// The layer surface the short road reads, or null when the document needs the compositor.
[[nodiscard]] const raster::Surface *plain_layer_surface(const doc::Document &document);

// The canvas of `surface` (a plain layer of `document`) as a flat image in the document's
// layout, with or without alpha as `alpha` decides.
[[nodiscard]] std::expected<codecs::FlatImage, IoError>
plain_layer_image(const doc::Document &document, const raster::Surface &surface, AlphaChoice alpha);

} // namespace io
