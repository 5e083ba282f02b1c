#pragma once
// The header reads of the formats that have one, each beside its decoder so that both settle the
// layout and metadata by the same code. Sizes are as stored (not yet turned upright).

#include "codecs/header_probe.hpp"

namespace codecs::detail {

[[nodiscard]] CodecResult<ImageHeader> probe_tiff_header(Bytes bytes, const DecodeLimits &limits);
[[nodiscard]] CodecResult<ImageHeader> probe_png_header(Bytes bytes, const DecodeLimits &limits);
[[nodiscard]] CodecResult<ImageHeader> probe_jpeg_header(Bytes bytes, const DecodeLimits &limits);

// The decode's last steps that need no pixels: the resolution from XMP or EXIF where the format
// gave none, and the stored orientation.
void complete_resolution(ImageMetadata &metadata, ImageFormat format);
std::uint16_t stored_orientation(Bytes bytes, ImageFormat format, const ImageMetadata &metadata);

} // namespace codecs::detail
