#pragma once
// Writers of the web and video exports: indexed GIF (single and animated), the GIF LZW coder,
// one-bit WBMP and an RGB JPEG with quality, progressive and metadata options. The caller
// prepares the pixels (palette, dithering, matte, size); each writer validates first and
// returns the whole file or one error.

#include "codecs/codec_error.hpp"
#include "codecs/image_metadata.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace codecs {

// One frame of an animated GIF: an index per pixel into its own palette (RGB triples).
struct IndexedGifFrame {
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> palette; // 3 bytes per entry, 1 to 256 entries
  std::optional<std::uint8_t> transparent;
  std::uint16_t delay_cs = 0; // hundredths of a second
};

[[nodiscard]] CodecResult<ByteBlock> write_gif(std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> indices,
                                               std::span<const std::uint8_t> palette,
                                               bool transparency, std::uint8_t transparent_index,
                                               bool interlace);
[[nodiscard]] CodecResult<ByteBlock> write_animated_gif(std::uint32_t width, std::uint32_t height,
                                                        std::span<const IndexedGifFrame> frames,
                                                        bool loop);
// The LZW code stream (without sub-block framing); the minimum code size is clamped to 2..8.
ByteBlock lzw_encode_gif(std::span<const std::uint8_t> indices, int min_code_size);

[[nodiscard]] CodecResult<ByteBlock> write_wbmp(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> pixels);
void push_wbmp_uint(ByteBlock &out, std::uint32_t value);

struct WebJpegOptions {
  std::uint8_t quality = 80; // 0 counts as 1, above 100 as 100
  bool progressive = false;
  bool optimize = false;
  std::optional<float> density_dpi; // written when at least 1
  std::optional<ByteBlock> icc;
  std::optional<ByteBlock> exif;
  std::optional<std::string> xmp;
};

// RGB bytes, three per pixel; 4:4:4 above quality 50, 4:2:0 at 50 and below.
[[nodiscard]] CodecResult<ByteBlock> write_web_jpeg(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint8_t> rgb,
                                                    const WebJpegOptions &options);

} // namespace codecs
