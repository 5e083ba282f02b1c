#pragma once
// The device-independent bitmap inside BMP files and ICO entries: its header, colour table and
// pixel rows (palette, 16/24/32-bit with channel masks, RLE4 and RLE8).

#include "image_reader.hpp"

#include <array>
#include <vector>

namespace codecs::detail {

struct DibInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0; // of the colour image (half the stored height in ICO entries)
  bool top_down = false;
  int bits = 0;
  std::uint32_t compression = 0;
  std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
  std::vector<std::uint8_t> palette;    // red, green, blue per entry
  std::size_t pixels_at = 0;            // offset of the pixel rows in the file
  std::optional<ByteBlock> icc;

  bool has_alpha() const { return masks[3] != 0; }
};

// `dib_at` is the offset of the header; `pixels_at` the offset of the rows when the file says
// so (BMP), else they follow the colour table (ICO). `ico` halves the height.
[[nodiscard]] ReaderResult<DibInfo> read_dib(Bytes bytes, std::size_t dib_at,
                                             std::optional<std::size_t> pixels_at, bool ico);
// The colour image into `out` (width x height x channels, rows from the top).
[[nodiscard]] ReaderResult<void> decode_dib(Bytes bytes, const DibInfo &dib, int channels,
                                            std::uint8_t *out);

} // namespace codecs::detail
