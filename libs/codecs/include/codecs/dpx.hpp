#pragma once
// DPX and Cineon reading, and DPX writing: the first image element of a DPX file (8, 10, 12 or 16
// bits per sample; luma, RGB or RGBA; either byte order) and a 10-bit Cineon frame. Code values are
// kept as stored; 10- and 12-bit codes are widened to 16 bits. Every error of both readers names
// the Dpx format. The orientation code of both headers is applied by the decode dispatcher.

#include "codecs/decode.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace codecs {

[[nodiscard]] CodecResult<std::uint64_t> dpx_row_bytes(std::uint64_t samples, unsigned bits,
                                                       unsigned packing);
// Unpacks the first `out.size()` samples of the line that starts at `row` (which runs to the end
// of the file).
[[nodiscard]] CodecResult<void> dpx_unpack_row(std::span<const std::uint8_t> row,
                                               bool little_endian, unsigned bits, unsigned packing,
                                               std::span<std::uint16_t> out);
// v x 65535 / max, rounded to nearest.
[[nodiscard]] std::vector<std::uint16_t> dpx_scale_to_u16(std::span<const std::uint16_t> values,
                                                          std::uint32_t max);
[[nodiscard]] std::vector<std::uint16_t> cineon_scale_to_u16(std::span<const std::uint16_t> values);
[[nodiscard]] std::vector<std::uint8_t> narrow_to_u8(std::span<const std::uint16_t> values);
[[nodiscard]] std::vector<TextEntry>
dpx_text_entries(Bytes bytes, bool little_endian, std::uint8_t transfer, std::uint8_t colorimetric);

[[nodiscard]] CodecResult<FlatImage> decode_dpx(Bytes bytes, const DecodeLimits &limits);
[[nodiscard]] CodecResult<FlatImage> decode_cineon(Bytes bytes, const DecodeLimits &limits);

struct SaveOptions;
// A big-endian DPX file of one image element; `options.dpx_bits` picks 8, 10, 12 or 16 bits
// (0 to 3; otherwise 8 for U8 images and 16 for U16) and `keep_metadata` the "DPX:" keys.
[[nodiscard]] CodecResult<ByteBlock> write_dpx(const FlatImage &image, SampleType type,
                                               ChannelLayout layout, const SaveOptions &options);

} // namespace codecs
