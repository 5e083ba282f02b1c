// Fuzzes the TIFF page reader with and without a page number, the page orientation, the page
// list, and the EXIF readers over TIFF-structured bytes. The first byte picks the page: 255 for
// the reader's own choice, else the byte modulo 8.

#include "codecs/tiff_pages.hpp"
#include "codecs/exif.hpp"
#include "codecs/tiff.hpp"

#include "fuzz_limits.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1)
    return 0;
  const codecs::DecodeLimits limits = codecs::fuzz::fuzz_limits();
  const codecs::Bytes bytes{data + 1, size - 1};
  const std::optional<std::uint32_t> page =
      data[0] == 255 ? std::nullopt : std::optional<std::uint32_t>(data[0] % 8);
  auto image = codecs::read_tiff_page(bytes, page, limits);
  if (image &&
      image->samples.size() != image->width * std::size_t{image->height} * image->bytes_per_pixel())
    __builtin_trap();
  const auto orientation = codecs::tiff_page_orientation(bytes, page);
  if (orientation < 1 || orientation > 8)
    __builtin_trap();
  (void)codecs::tiff_header_pages(bytes);
  (void)codecs::exif_colour_space(bytes);
  (void)codecs::exif_orientation(bytes);
  (void)codecs::exif_resolution(bytes);
  (void)codecs::read_tiff_ifd(bytes);
  return 0;
}
