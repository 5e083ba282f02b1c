#pragma once
// The first sections of a PSD or PSB file and its last: the 26-byte header ("8BPS", version 1
// for PSD or 2 for PSB, 1..56 channels, 1..300000 pixels each way, depth 1, 8, 16 or 32), the
// image resource blocks ("8BIM" and the four other accepted signatures, Pascal names padded to
// an even length, data padded to an even length) and the image data section (a compression code
// and every byte after it, checked for completeness but kept as stored).

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

namespace psd {

[[nodiscard]] PsdResult<PsdHeader> read_header(PsdCursor &cursor);
[[nodiscard]] PsdResult<void> validate_header(const PsdHeader &header);
void write_header(Bytes &out, const PsdHeader &header);

[[nodiscard]] PsdResult<ImageResource> read_image_resource(PsdCursor &cursor);
// A 4-byte section length, then blocks until exactly that many bytes are used.
[[nodiscard]] PsdResult<std::vector<ImageResource>> read_image_resource_section(PsdCursor &cursor);
[[nodiscard]] PsdResult<void> write_image_resource(Bytes &out, const ImageResource &resource);

// Resolution resource 1005: two 16.16 fixed-point resolutions, each with its units.
struct ResolutionInfo {
  std::uint32_t horizontal = 0; // 16.16 fixed point
  std::uint16_t horizontal_unit = 1;
  std::uint16_t width_unit = 1;
  std::uint32_t vertical = 0;
  std::uint16_t vertical_unit = 1;
  std::uint16_t height_unit = 1;
};
[[nodiscard]] PsdResult<ResolutionInfo> read_resolution_info(std::span<const std::uint8_t> data);

// Reads the image data section to the end of the cursor.
[[nodiscard]] PsdResult<MergedImageData> read_merged_image_data(PsdCursor &cursor,
                                                                const PsdHeader &header);

} // namespace psd
