#pragma once
// One layer's own pixels as a layered file stores them: in RGB floats, with its enabled layer
// mask and its fill opacity multiplied into the alpha, without its effects, vector mask, blend
// mode, opacity or clipping, trimmed to the smallest rectangle of pixels whose alpha is above 0
// (an empty rectangle when there are none). A pixel layer gives its surface's painted pixels,
// wherever they lie; any other kind is rendered alone within the canvas. A layer whose area
// passes the compositor's limit of one rendering fails with Unsupported rather than being lost.

#include "io/io_error.hpp"

#include "compose/rgba_image.hpp"
#include "doc/document.hpp"

#include <expected>

namespace io {

[[nodiscard]] std::expected<compose::RgbaImage, IoError>
layer_pixels_for_export(const doc::Document &document, const doc::Layer &layer);

} // namespace io
