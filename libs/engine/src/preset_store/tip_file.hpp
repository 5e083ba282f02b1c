#pragma once
// The tip files of the preset store: "VMTIP1", the sample depth (8 or 16), width and height
// (32-bit little-endian) and one zlib stream of the samples row by row (depth 8: one byte v
// standing for v × 257; depth 16: little-endian pairs).

#include "paint/gray_tile.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace engine {

inline constexpr std::uint32_t kPreviewSide = 96;    // largest side of a stored preview
inline constexpr std::uint32_t kFullTipSide = 16384; // largest side of a full tip
inline constexpr std::uint64_t kMaxTipPixels = 67108864;

// The bitmap of a tip file whose sides are at most `max_side`; the message names the first
// check that fails.
[[nodiscard]] std::expected<paint::GrayTile, std::string>
decode_tip_file(std::span<const std::uint8_t> bytes, std::uint32_t max_side);

// The tip file of a well-formed bitmap: depth 8 when every sample is a multiple of 257, else 16;
// zlib level 1.
std::vector<std::uint8_t> encode_tip_file(const paint::GrayTile &tile);

// The first 32 lower-case hex digits of the BLAKE3 hash of width, height (32-bit little-endian)
// and the samples (16-bit little-endian): the name a tip is stored and shared under. The
// bitmap must be well formed.
std::string tip_content_name(const paint::GrayTile &tile);

} // namespace engine
