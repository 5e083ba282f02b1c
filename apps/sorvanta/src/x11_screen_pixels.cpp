/*
 * Converts raw image rows to RGBA one pixel at a time: pixel_at() assembles the bytes into a
 * number, and rgb_from_pixel() cuts out and scales its channels. rgba_from_rows() does this for
 * the whole picture in parallel.
 */
#include "x11_screen_pixels.hpp"

#include "base/parallel.hpp"

#include <bit>

namespace app {

namespace {

std::uint8_t channel_of(std::uint32_t pixel, std::uint32_t mask) noexcept {
  // A zero mask would give a shift of 32, which is undefined, and later a division by zero.
  if (mask == 0)
    return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint64_t value = (pixel & mask) >> shift;
  // Wider channels keep their top 8 bits: 1023 of 10 bits becomes 255.
  if (bits >= 8)
    return static_cast<std::uint8_t>(value >> (bits - 8));
  // Adding half of top rounds to nearest: 32 in a 6-bit channel gives (8160 + 31) / 63 = 130.
  const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
  return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

} // namespace

std::array<std::uint8_t, 3> rgb_from_pixel(std::uint32_t pixel, const VisualMasks &masks) noexcept {
  return {channel_of(pixel, masks.red), channel_of(pixel, masks.green),
          channel_of(pixel, masks.blue)};
}

std::uint32_t pixel_at(const ImageRows &rows, std::uint32_t x, std::uint32_t y) noexcept {
  const std::size_t bytes = static_cast<std::size_t>(rows.bits_per_pixel / 8);
  const std::uint8_t *at = rows.data + y * rows.bytes_per_line + x * bytes;
  std::uint32_t pixel = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    // The bytes F8 00 read as F800 when the most significant comes first, otherwise as 00F8.
    const std::size_t shift = rows.msb_first ? (bytes - 1 - i) * 8 : i * 8;
    pixel |= static_cast<std::uint32_t>(at[i]) << shift;
  }
  return pixel;
}

void rgba_from_rows(const ImageRows &rows, const VisualMasks &masks, std::span<std::uint8_t> out) {
  (void)base::parallel_bands(0, rows.height, 16, [&](std::int64_t begin, std::int64_t end) {
    for (auto y = static_cast<std::uint32_t>(begin); y < end; ++y) {
      // Each row has its own stretch of the output, so bands write without locking.
      std::uint8_t *row = out.data() + std::size_t(y) * rows.width * 4;
      for (std::uint32_t x = 0; x < rows.width; ++x) {
        const auto rgb = rgb_from_pixel(pixel_at(rows, x, y), masks);
        row[x * 4] = rgb[0];
        row[x * 4 + 1] = rgb[1];
        row[x * 4 + 2] = rgb[2];
        row[x * 4 + 3] = 255;
      }
    }
  });
}

} // namespace app
