#pragma once
// The merged image of a PSD export: the document composited through the CPU compositor in
// bands of about eight megapixels, every pixel turned into the export mode's component values
// (matted on white where partly transparent, CMYK inverted, 16-bit Lab a and b at the file's
// neutral), laid out as one plane per colour channel and one alpha plane.

#include "io/progress_token.hpp"

#include "doc/document.hpp"

#include <cstdint>
#include <vector>

namespace io {

struct MergedPlanes {
  std::vector<std::uint8_t> data; // (c + 1) planes of W x H samples, alpha last
  bool needs_alpha = false;       // some pixel's alpha quantises below opaque
  bool partial_alpha = false;     // some pixel's alpha is below 1
};

// `format` carries alpha. A cancel leaves the remaining bands zero.
MergedPlanes render_merged_planes(const doc::Document &document, const color::PixelFormat &format,
                                  bool invert_colour, bool matte_white,
                                  const ProgressToken &progress);

} // namespace io
