#pragma once
// The decode limits every codecs fuzzer runs with: small enough that no input can make a
// reader allocate more than a few tens of megabytes.

#include "codecs/decode.hpp"

namespace codecs::fuzz {

inline DecodeLimits fuzz_limits() {
  DecodeLimits limits;
  limits.max_pixels = 1u << 22;
  limits.max_alloc = 64u << 20;
  limits.max_width = 8192;
  limits.max_height = 8192;
  return limits;
}

} // namespace codecs::fuzz
