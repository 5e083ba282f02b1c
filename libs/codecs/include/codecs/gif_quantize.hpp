#pragma once
// One animated-GIF frame from 8-bit RGBA pixels: pixels whose alpha is below 128 take a
// transparent palette entry; the others keep their exact colours when at most 256 (255 with
// transparency) occur, else median-cut colours. The pixels are given row by row, four bytes each.

#include "codecs/codec_error.hpp"
#include "codecs/web_export.hpp"

#include <cstdint>
#include <span>

namespace codecs {

[[nodiscard]] CodecResult<IndexedGifFrame> quantize_gif_frame(std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::span<const std::uint8_t> rgba,
                                                              std::uint16_t delay_cs);

} // namespace codecs
