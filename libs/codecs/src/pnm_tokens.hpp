#pragma once
// The Netpbm header lexis (white space, "#" comments, tokens, numbers) and the sample buffer
// that stretches samples from 0..maxval to the full range of their sample type.

#include "codecs/codec_error.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace codecs::detail {

struct PnmCursor {
  std::span<const std::uint8_t> data;
  std::size_t pos = 2;

  std::size_t remaining() const { return pos < data.size() ? data.size() - pos : 0; }
};

struct PnmSamples {
  std::vector<std::uint8_t> bytes;
  std::uint32_t maxval = 255;
  SampleType type = SampleType::U8;
};

constexpr bool pnm_is_space(std::uint8_t b) {
  return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ';
}

CodecError pnm_error(std::string message);
void pnm_skip_space(PnmCursor &c);
[[nodiscard]] CodecResult<std::string_view> pnm_next_token(PnmCursor &c);
[[nodiscard]] CodecResult<std::uint32_t> pnm_read_uint(PnmCursor &c);
[[nodiscard]] CodecResult<void> pnm_expect_space(PnmCursor &c);
[[nodiscard]] CodecResult<SampleType> pnm_maxval_sample_type(std::uint32_t maxval);
[[nodiscard]] CodecResult<PnmSamples> pnm_sample_buffer(std::uint32_t maxval,
                                                        std::uint64_t reserve);
[[nodiscard]] CodecResult<void> pnm_push_sample(PnmSamples &buffer, std::uint32_t value);
[[nodiscard]] CodecResult<PnmSamples> pnm_read_binary_samples(std::span<const std::uint8_t> rest,
                                                              std::uint64_t count,
                                                              std::uint32_t maxval);

} // namespace codecs::detail
