// Fuzzes the encoding estimates, which read the headers of JPEG and WebP files that are only
// being imported. The first byte picks the entry point; the WebP estimate gets the bytes as
// the chunks after a RIFF header, at the top level or inside an animation frame.

#include "codecs/encode_estimate.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1)
    return 0;
  const codecs::Bytes bytes{data + 1, size - 1};
  switch (data[0] % 3) {
  case 0:
    (void)codecs::estimate_jpeg_quality(bytes);
    break;
  case 1:
    (void)codecs::estimate_webp_encoding(bytes, false);
    break;
  default:
    (void)codecs::estimate_webp_encoding(bytes, true);
    break;
  }
  return 0;
}
