#pragma once
// Estimates of how a file was encoded, read from its headers alone. They never fail: data they
// cannot follow gives no estimate.

#include "codecs/decode.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace codecs {

struct JpegQuantTable {
  std::array<std::uint16_t, 64> entries{}; // natural (row-major) order
  bool sixteen_bit = false;
};

// The quality 1-100 whose scaled example tables lie closest to the file's tables 0 and 1.
[[nodiscard]] std::optional<std::uint8_t> estimate_jpeg_quality(Bytes bytes);
[[nodiscard]] std::uint64_t jpeg_quality_distance(const JpegQuantTable &table,
                                                  const std::array<std::uint16_t, 64> &example,
                                                  unsigned quality);

} // namespace codecs
