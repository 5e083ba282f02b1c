// Fuzzes the header read of TIFF, PNG and JPEG: it must never crash, and whenever both it and
// the decode answer they must agree on what the image is.

#include "codecs/header_probe.hpp"

#include "fuzz_limits.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto header = codecs::probe_image_header({data, size});
  if (!header || std::uint64_t{header->width} * header->height > (1u << 22))
    return 0;
  auto image = codecs::decode_detected({data, size}, codecs::fuzz::fuzz_limits());
  if (image && (image->width != header->width || image->height != header->height ||
                image->layout != header->layout || image->sample_type != header->sample_type))
    __builtin_trap();
  return 0;
}
