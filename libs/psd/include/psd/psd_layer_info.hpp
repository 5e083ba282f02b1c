#pragma once
// The layer info of a PSD or PSB file: the signed layer count (negative when the merged image's
// first alpha channel is its transparency), the layer records and their channel image data,
// kept compressed. It sits in the layer and mask information section, or inside a global "Lr16",
// "Lr32" or "Layr" block, and in the Photoshop layer data of layered TIFF files.
//
// Reading checks every count against the bytes left before it allocates (a record takes at
// least 34 bytes), allows at most 64 channels per record and never decompresses; mask data that
// does not fit the layout its flags announce is kept raw. Writing reproduces what was read byte
// for byte and enforces the writer limits: at most 32767 layers and 65535 channels per record,
// 32-bit lengths in PSD.

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

#include <span>

namespace psd {

[[nodiscard]] PsdResult<LayerInfo> read_layer_and_mask_info(std::span<const std::uint8_t> bytes,
                                                            bool psb);

// Whether a mask's real user mask part is stored before its parameters.
[[nodiscard]] bool mask_real_first(std::span<const std::uint8_t> mask) noexcept;

// The count, the records and the channel image data, without the padding (the layered TIFF
// writer calls it directly).
[[nodiscard]] PsdResult<void> write_layer_records(const LayerInfo &info, Bytes &out, bool psb);
// write_layer_records, then the stored padding or one zero byte to an even length.
[[nodiscard]] PsdResult<void> write_layer_info(const LayerInfo &info, Bytes &out, bool psb);
// Exactly the bytes write_layer_records appends, with the same limit checks.
[[nodiscard]] PsdResult<std::uint64_t> layer_info_size(const LayerInfo &info, bool psb);
// Sets `padding` so that the written layer info is a multiple of `alignment` (0 counts as 1).
[[nodiscard]] PsdResult<void> pad_layer_info(LayerInfo &info, bool psb, std::size_t alignment);

// n + 1 entries of 00 00 FF FF 00 00 FF FF: blending ranges that pass everything.
Bytes default_blending_ranges(std::size_t channels);

// The decoded plane of the record's first channel with `id`, over the rectangle that belongs to
// the id (the mask rectangle for -2, the real mask's for -3 when the mask was parsed).
[[nodiscard]] PsdResult<Bytes> channel_rect(const LayerRecord &record, std::int16_t id,
                                            std::uint16_t depth, bool psb);

} // namespace psd
