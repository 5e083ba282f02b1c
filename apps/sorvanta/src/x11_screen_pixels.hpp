#pragma once
// Pixels of a true-colour X visual as 8-bit RGBA. Such a visual keeps each of red, green and
// blue in the bits of one mask (5-6-5 at 16 bits, 8-8-8 at 24 and 32 bits, or any other
// layout the server reports); a channel's bits are scaled to 0..255 so that all ones become
// 255. Pictures from the screen are opaque: alpha is always 255.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace app {

struct VisualMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
};

// The rows of a ZPixmap image as the server sent them.
struct ImageRows {
  const std::uint8_t *data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bytes_per_line = 0;
  int bits_per_pixel = 0; // 16, 24 or 32
  bool msb_first = false; // the image's byte order
};

[[nodiscard]] std::array<std::uint8_t, 3> rgb_from_pixel(std::uint32_t pixel,
                                                         const VisualMasks &masks) noexcept;

// The pixel value at (x, y), read in the image's byte order.
[[nodiscard]] std::uint32_t pixel_at(const ImageRows &rows, std::uint32_t x,
                                     std::uint32_t y) noexcept;

// `out` holds exactly width x height x 4 bytes; rows are converted in bands on the pool.
void rgba_from_rows(const ImageRows &rows, const VisualMasks &masks, std::span<std::uint8_t> out);

} // namespace app
