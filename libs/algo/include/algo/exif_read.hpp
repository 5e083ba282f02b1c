#pragma once
// Reading the values the photo tools use out of an EXIF block: the TIFF structure (either byte
// order) of a JPEG's APP1 segment or a document's stored metadata, with or without its leading
// "Exif\0\0". Outside input: every offset and count is checked against the block, nothing is
// allocated, and a damaged or truncated block simply leaves the values it cannot reach absent.

#include <cstdint>
#include <optional>
#include <span>

namespace algo {

struct ExifValues {
  // FocalLengthIn35mmFilm (tag 0xA405 of the Exif IFD), only when above 0.
  std::optional<double> focal_length_35mm;
};

ExifValues read_exif(std::span<const std::uint8_t> block) noexcept;

} // namespace algo
