#pragma once

#include "codecs/codec_error.hpp"
#include "tiff_plan.hpp"

#include <span>

namespace codecs::detail {

struct ChunkCounts {
  std::uint64_t decoded = 0;
  std::uint64_t missing = 0;
};

// Decodes every strip or tile of the page into the zero-filled output buffer, in bands of one
// chunk row on the work pool (each band with its own libtiff handle and scratch buffer).
[[nodiscard]] CodecResult<ChunkCounts> decode_tiff_chunks(const TiffPlan &plan,
                                                          std::span<const std::uint8_t> file,
                                                          std::span<std::uint8_t> output);

} // namespace codecs::detail
