#pragma once
// Targa writing: run-length coded 8-bit grey, grey and alpha, RGB or RGBA, bottom-left origin,
// with a version 2 footer. Reading goes through the flat decode dispatch.

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

namespace codecs {

// The image must already be U8 Gray, GrayA, Rgb or Rgba.
[[nodiscard]] CodecResult<ByteBlock> encode_tga(const FlatImage &image);

} // namespace codecs
