/*
 * Tells whether an image is without any transparency, so that a save can drop its alpha. Bands of
 * rows are scanned in parallel and share one atomic flag that starts true and can only turn false,
 * so their order does not matter.
 */
#include "io/flat_opacity.hpp"

#include "base/parallel.hpp"
#include "codecs/image_format.hpp"

#include <atomic>
#include <cstring>

namespace io {
namespace {

constexpr std::int64_t kOpaqueScanRows = 64;

bool alpha_opaque(const std::uint8_t *pixel, codecs::SampleType type, std::size_t offset) {
  switch (type) {
  case codecs::SampleType::U16: {
    std::uint16_t v;
    std::memcpy(&v, pixel + offset, 2);
    return v == 0xFFFF;
  }
  case codecs::SampleType::F32: {
    float v;
    std::memcpy(&v, pixel + offset, 4);
    // Values above 1 count as opaque too; a NaN does not.
    return v >= 1.0f;
  }
  default:
    return pixel[offset] == 0xFF;
  }
}

} // namespace

bool fully_opaque(const codecs::FlatImage &image) {
  if (!codecs::has_alpha(image.layout))
    return true;
  const std::size_t pixel_bytes = image.bytes_per_pixel();
  // Alpha is the last sample of a pixel: 16-bit RGBA has 8 bytes, alpha at offset 6.
  const std::size_t alpha_offset = pixel_bytes - codecs::bytes_per_sample(image.sample_type);
  const std::size_t row_bytes = pixel_bytes * image.width;
  std::atomic<bool> opaque{true};
  (void)base::parallel_bands(
      0, image.height, kOpaqueScanRows, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last && opaque; ++y) {
          const std::uint8_t *row = image.samples.data() + static_cast<std::size_t>(y) * row_bytes;
          for (std::uint32_t x = 0; x < image.width; ++x)
            if (!alpha_opaque(row + x * pixel_bytes, image.sample_type, alpha_offset)) {
              opaque = false;
              break;
            }
        }
      });
  return opaque;
}

} // namespace io
