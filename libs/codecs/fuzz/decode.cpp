// Fuzzes the decode dispatch: detection, every reader and the finish step.

#include "codecs/decode.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  codecs::DecodeLimits limits;
  limits.max_pixels = 1u << 22;
  limits.max_alloc = 64u << 20;
  limits.max_width = 8192;
  limits.max_height = 8192;
  auto image = codecs::decode_detected({data, size}, limits);
  if (image &&
      image->samples.size() != image->width * std::size_t{image->height} * image->bytes_per_pixel())
    __builtin_trap();
  return 0;
}
