// Fuzzes our OpenEXR deep chunk reader: the whole file through the header parser and the deep
// reader, or (first byte odd) one block through the deep block decompression alone.
// Seeds: SORVANTA_EXR_DEEP_SEEDS=<dir> codecs_tests --gtest_filter='*DeepSeeds*' writes the
// deep files of the reader tests there.

#include "codecs/exr_deep.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1)
    return 0;
  codecs::DecodeLimits limits;
  limits.max_pixels = 1u << 20;
  limits.max_alloc = 32u << 20;
  limits.max_width = 4096;
  limits.max_height = 4096;
  if (data[0] % 2 == 1) {
    if (size < 4)
      return 0;
    const std::uint64_t expected = data[1] | std::uint64_t{data[2]} << 8;
    (void)codecs::decompress_deep_block(static_cast<std::uint8_t>(data[3] % 3),
                                        codecs::Bytes{data + 4, size - 4}, expected, "fuzz");
    return 0;
  }
  const codecs::Bytes bytes{data + 1, size - 1};
  auto headers = codecs::read_exr_headers(bytes, limits);
  if (headers && headers->deep)
    (void)codecs::read_exr_deep(*headers, headers->multipart, bytes, limits);
  return 0;
}
