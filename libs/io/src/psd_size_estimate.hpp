#pragma once
// Whether a document's PSD file could pass 2 GB, the size its 32-bit section lengths allow:
// an upper estimate from its dimensions, layer bounds, masks, channels and kept metadata that
// assumes RLE saves nothing. Reads bounds and lengths only, never pixels.

#include "doc/document.hpp"

namespace io {

[[nodiscard]] bool exceeds_psd_size_estimate(const doc::Document &document);

} // namespace io
