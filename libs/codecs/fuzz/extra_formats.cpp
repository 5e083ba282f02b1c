// Fuzzes the FITS, DPX, Cineon and OpenEXR readers directly (no detection in front), and the
// OpenEXR part list, Cryptomatte layers and named-channel reads. The first byte picks the entry
// point.

#include "codecs/decode.hpp"
#include "codecs/exr_cryptomatte.hpp"
#include "codecs/exr_read.hpp"

#include "fuzz_limits.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1)
    return 0;
  const codecs::DecodeLimits limits = codecs::fuzz::fuzz_limits();
  const codecs::Bytes bytes{data + 1, size - 1};
  using F = codecs::ImageFormat;
  switch (data[0] % 7) {
  case 0:
    (void)codecs::decode_image(bytes, F::Fits, limits);
    break;
  case 1:
    (void)codecs::decode_image(bytes, F::Dpx, limits);
    break;
  case 2:
    (void)codecs::decode_image(bytes, F::Cineon, limits);
    break;
  case 3:
    (void)codecs::decode_image(bytes, F::OpenExr, limits);
    break;
  case 4:
    (void)codecs::exr_layer_list(bytes, limits);
    break;
  case 5:
    (void)codecs::read_cryptomatte_layers(bytes, limits);
    break;
  default:
    (void)codecs::read_exr_layers(bytes, 0, {"R", "G", "B"}, limits);
  }
  return 0;
}
