#pragma once
// TIFF and BigTIFF files: reading one page into a flat image, the page's orientation, and the
// writer. The reader parses the header and directories itself and leaves decompression to
// libtiff.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include <optional>

namespace codecs {

[[nodiscard]] CodecResult<FlatImage> read_tiff_page(Bytes bytes, std::optional<std::uint32_t> page,
                                                    const DecodeLimits &limits);
std::uint16_t tiff_page_orientation(Bytes bytes, std::optional<std::uint32_t> page);

// Converts the a and b samples of every whole pixel between the file's CIELab / ICCLab
// encoding and the flat image's normalised one.
void convert_lab_ab(std::span<std::uint8_t> samples, int channels, SampleType type, bool is_signed,
                    bool to_file);

[[nodiscard]] CodecResult<ByteBlock> write_tiff(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);

} // namespace codecs
