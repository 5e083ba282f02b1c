#pragma once
// The merged image of a PSD file as 8-bit RGBA: what a reader shows when it cannot use the
// layers. The first extra channel is taken as transparency when `extra_channel_info` says so
// (a merged-transparency block, no layer info, a negative layer count, or, with the layer info in
// a global block, alpha names that are exactly "Transparency" and the extra channels); colour
// that the file stores matted against white under that alpha is un-matted.

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

namespace psd {

struct Rgba8 {
  Bytes pixels; // red, green, blue, alpha per pixel, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

[[nodiscard]] PsdResult<Rgba8> merged_to_rgba8(const PsdFile &file);
[[nodiscard]] bool extra_channel_info(const PsdFile &file);
// One plane of `depth` bits as 8-bit samples: set bits black at depth 1, 16-bit samples
// rounded, 32-bit floats clamped to 0..1.
[[nodiscard]] PsdResult<Bytes> convert_plane_to_8bit(std::span<const std::uint8_t> plane,
                                                     std::uint16_t depth, std::uint64_t width,
                                                     std::uint64_t height);

} // namespace psd
