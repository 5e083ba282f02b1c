#pragma once
// Whether a flat image with alpha shows every pixel at full opacity: its last sample is at full
// value everywhere (1.0 or more for floats). Scanned in parallel bands of rows on the worker
// pool; an image without alpha is opaque.

#include "codecs/flat_image.hpp"

namespace io {

[[nodiscard]] bool fully_opaque(const codecs::FlatImage &image);

} // namespace io
