#pragma once
// EXIF blocks: finding their first directory, reading and rewriting the orientation and
// resolution statements, and preparing a stored block for a file being written.
//
// A block may start with the 6-byte prefix "Exif\0\0"; the rest (the body) is TIFF-structured
// and every offset counts from the body's first byte. No routine fails: malformed blocks give
// nothing or "unchanged" (std::nullopt for the rewriting routines, which then made no copy).
// Inputs are never modified; a change always produces a new block, keeping the prefix.

#include "codecs/image_metadata.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace codecs {

struct IfdLocation {
  std::uint64_t entries_start = 0;
  std::uint64_t entry_count = 0;
  std::uint32_t entry_size = 12;
  bool big_endian = false;
  bool big_tiff = false;
};

struct ResolutionEntry {
  bool value_in_bounds = false;
  std::uint64_t value_offset = 0;
  std::uint64_t entry_offset = 0;
  std::uint64_t count = 0;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
};

struct ResolutionEntries {
  std::vector<ResolutionEntry> entries;
  IfdLocation location;
};

struct ExifTag {
  ByteBlock value;
  std::uint32_t count = 0;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  friend bool operator==(const ExifTag &, const ExifTag &) = default;
};

struct ExifTagSet {
  std::vector<ExifTag> main;
  std::vector<ExifTag> exif;
  std::vector<ExifTag> gps;
  bool little_endian = true;
};

// Size in bytes of a TIFF field type; 0 for invalid types (0, 14, 15, above 18).
[[nodiscard]] std::uint32_t tiff_type_size(std::uint16_t type);

// The body of a block: after the "Exif\0\0" prefix when it has one.
std::span<const std::uint8_t> exif_body(std::span<const std::uint8_t> block);

[[nodiscard]] std::optional<IfdLocation> locate_ifd0(std::span<const std::uint8_t> body);
std::uint16_t exif_orientation(std::span<const std::uint8_t> block);
[[nodiscard]] std::optional<ByteBlock> exif_reset_orientation(std::span<const std::uint8_t> block);
[[nodiscard]] std::optional<ResolutionEntries>
exif_resolution_entries(std::span<const std::uint8_t> body);
[[nodiscard]] std::optional<Resolution> exif_resolution(std::span<const std::uint8_t> block);
[[nodiscard]] std::optional<ByteBlock> exif_set_resolution(std::span<const std::uint8_t> block,
                                                           float x, float y);

// The fraction a resolution value is written as: n/1 within 0.001 of an integer n, else
// round(v x 1000)/1000.
std::pair<std::uint32_t, std::uint32_t> resolution_rational(double v);

[[nodiscard]] std::optional<ExifTagSet> read_tiff_ifd(std::span<const std::uint8_t> body);
// The ColorSpace (40961) of the block's EXIF directory (1 sRGB, 65535 uncalibrated); classic
// TIFF structures only.
[[nodiscard]] std::optional<std::uint16_t> exif_colour_space(std::span<const std::uint8_t> block);
[[nodiscard]] std::optional<ByteBlock> exif_for_export(std::span<const std::uint8_t> block,
                                                       std::optional<Resolution> resolution);
// The payload of one JPEG APP1 EXIF segment (at most 65,533 bytes) or nothing.
[[nodiscard]] std::optional<ByteBlock> jpeg_exif_segment(std::span<const std::uint8_t> block,
                                                         std::optional<Resolution> resolution);

} // namespace codecs
