#pragma once
// The frame encoder with its mode-partition limit as a parameter. The frame tag describes at most
// 524287 bytes of modes; when the chosen modes need more, the frame is encoded again with the 4x4
// luma choice made dearer and finally left out, and refused only when even that does not fit.

#include "codecs/vp8_encoder.hpp"

#include <cstddef>

namespace codecs {

inline constexpr std::size_t kVp8MaxFirstPartition = (1u << 19) - 1;

[[nodiscard]] std::expected<std::vector<std::uint8_t>, Vp8Error>
encode_vp8_frame_within(const YuvFrame &frame, int quality, std::size_t max_first_partition);

} // namespace codecs
