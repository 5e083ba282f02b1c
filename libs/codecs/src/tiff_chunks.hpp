#pragma once

#include "codecs/codec_error.hpp"
#include "tiff_memio.hpp"
#include "tiff_plan.hpp"

#include <span>

namespace codecs::detail {

struct ChunkCounts {
  std::uint64_t decoded = 0;
  std::uint64_t missing = 0;
};

// libtiff's failure text by kind: limits, features it lacks, damaged data.
CodecError tiff_decoder_error(std::string_view error);

// Opens the page through the plan's patched view as the decoder's first (only) image, with the
// plan's allocation limit. The decoder must see the page's size and chunk kind as the plan does.
[[nodiscard]] CodecResult<TiffHandle> open_tiff_decoder(const TiffPlan &plan,
                                                        std::span<const std::uint8_t> file);

// Decodes every strip or tile of the page into the zero-filled output buffer, in bands of one
// chunk row on the work pool (each task with its own decoder and scratch buffer).
[[nodiscard]] CodecResult<ChunkCounts> decode_tiff_chunks(const TiffPlan &plan,
                                                          std::span<const std::uint8_t> file,
                                                          std::span<std::uint8_t> output);

} // namespace codecs::detail
