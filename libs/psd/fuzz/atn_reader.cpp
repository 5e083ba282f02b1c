// Action files come from anywhere: the reader must fail cleanly on every input.

#include "psd/atn.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  (void)psd::read_atn(std::span(data, size));
  return 0;
}
