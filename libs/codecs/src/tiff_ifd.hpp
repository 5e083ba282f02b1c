#pragma once
// Readers of TIFF-structured bytes in memory (classic and big TIFF files and EXIF blocks, both
// byte orders). They answer nothing for data that is cut off, points outside the bytes,
// overflows or has an unexpected type, and never read outside the bytes; only
// tiff_required_uint fails with an error. A lookup by tag takes the first entry with the tag.

#include "byte_order.hpp"
#include "codecs/codec_error.hpp"
#include "codecs/exif.hpp"

#include <array>

#include <cstdint>
#include <optional>
#include <vector>

namespace codecs::detail {

struct TiffEntry {
  std::uint64_t count = 0;          // in elements
  std::uint64_t value_position = 0; // the first value byte, inline or out of line
  std::uint16_t tag = 0;
  std::uint16_t field_type = 0;
};

struct TiffView {
  ByteView bytes;
  std::uint64_t first_ifd = 0;
  bool big_tiff = false;
};

struct TiffDirectory {
  std::vector<TiffEntry> entries; // file order, without entries of unrecognised field types
  std::uint64_t offset = 0;
  std::uint64_t next_offset = 0;         // as stored; 0 ends the chain
  std::uint64_t next_field_position = 0; // the next-offset field, the end of the entry table
};

// Byte ranges of the first directory's Photoshop image resources (34377) and layer data (37724).
struct PhotoshopTiffBlocks {
  std::optional<std::span<const std::uint8_t>> image_resources;
  std::optional<std::span<const std::uint8_t>> layer_data;
};

using TiffColourMap = std::vector<std::array<std::uint16_t, 3>>;

// The header of a classic or big TIFF file, or nothing.
[[nodiscard]] std::optional<TiffView> open_tiff_view(std::span<const std::uint8_t> bytes);

[[nodiscard]] std::optional<TiffDirectory> read_tiff_directory(const TiffView &view,
                                                               std::uint64_t offset);

const TiffEntry *find_entry(const std::vector<TiffEntry> &entries, std::uint16_t tag);
// The i-th value of an entry as an unsigned integer (BYTE, SHORT, LONG, IFD, LONG8, IFD8).
[[nodiscard]] std::optional<std::uint64_t> tiff_entry_uint(const TiffView &view, const TiffEntry &e,
                                                           std::uint64_t i = 0);
// Element 0 of the tag, or Malformed "missing or unreadable {name}".
[[nodiscard]] CodecResult<std::uint64_t> tiff_required_uint(const TiffView &view,
                                                            const std::vector<TiffEntry> &entries,
                                                            std::uint16_t tag, const char *name);
[[nodiscard]] std::optional<std::uint64_t>
ifd_first(const TiffView &view, const std::vector<TiffEntry> &entries, std::uint16_t tag);
// First value as a real (RATIONAL, FLOAT, DOUBLE or integer types).
[[nodiscard]] std::optional<double>
ifd_real(const TiffView &view, const std::vector<TiffEntry> &entries, std::uint16_t tag);
[[nodiscard]] std::optional<std::vector<std::uint64_t>>
tiff_uint_list(const TiffView &view, const std::vector<TiffEntry> &entries, std::uint16_t tag,
               std::uint64_t max);
// Value bytes of a BYTE / ASCII / SBYTE / UNDEFINED entry that lie inside the file.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> ifd_bytes(const TiffView &view,
                                                                     const TiffEntry &e);
// The tag's bytes as UTF-8 text without trailing NULs; nothing when that leaves it empty.
[[nodiscard]] std::optional<std::string>
tiff_tag_text(const TiffView &view, const std::vector<TiffEntry> &entries, std::uint16_t tag);
// The triples (i, n + i, 2n + i) of a ColorMap entry for i from `first` up to `end`.
[[nodiscard]] std::optional<TiffColourMap> tiff_colour_map(const TiffView &view,
                                                           const TiffEntry &map, std::uint64_t n,
                                                           std::uint64_t first, std::uint64_t end);
// Scans at most 4096 entries of the first directory; any entry that does not lie within the
// bytes makes both ranges absent.
PhotoshopTiffBlocks tiff_photoshop_blocks(std::span<const std::uint8_t> file);

bool valid_utf8(std::span<const std::uint8_t> bytes);

// The n (1 to 8) low-order bytes of a value in the file's byte order.
ByteBlock tiff_uint_bytes(bool big_endian, std::uint64_t value, int n);

// A copy of one entry's values (count below 2^32, within the bytes, at most `budget` bytes,
// which it lowers), or nothing.
[[nodiscard]] std::optional<ExifTag> copy_exif_entry(const TiffView &view, const TiffEntry &e,
                                                     std::uint64_t &budget);
// The entries of the sub-directory that the pointer tag of `parent` names, without pointer
// tags, at most 1024, sharing the caller's byte budget.
std::vector<ExifTag> exif_sub_directory_entries(const TiffView &view, const TiffDirectory &parent,
                                                std::uint16_t pointer_tag, std::uint64_t &budget);

} // namespace codecs::detail
