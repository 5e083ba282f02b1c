// Fuzzes the decode dispatch: detection, every reader and the finish step.

#include "codecs/decode.hpp"

#include "fuzz_limits.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const codecs::DecodeLimits limits = codecs::fuzz::fuzz_limits();
  auto image = codecs::decode_detected({data, size}, limits);
  if (image &&
      image->samples.size() != image->width * std::size_t{image->height} * image->bytes_per_pixel())
    __builtin_trap();
  return 0;
}
