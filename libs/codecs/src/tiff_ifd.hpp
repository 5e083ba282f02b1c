#pragma once
// Reading TIFF image directories from bytes in memory (classic and big TIFF, both byte orders).

#include "byte_order.hpp"
#include "codecs/exif.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace codecs::detail {

struct IfdEntry {
  std::uint64_t count = 0;
  std::uint64_t value_location = 0; // where the value bytes start
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
};

struct TiffFileView {
  ByteView bytes;
  std::uint64_t first_ifd = 0;
  bool big_tiff = false;
};

struct IfdRead {
  std::vector<IfdEntry> entries;
  std::uint64_t offset = 0;
  std::uint64_t next_offset = 0;
  std::uint64_t next_field = 0;
};

// The header of a classic or big TIFF file, or nothing.
std::optional<TiffFileView> open_tiff_view(std::span<const std::uint8_t> bytes);

std::optional<IfdRead> read_ifd_entries(const TiffFileView &view, std::uint64_t offset);

const IfdEntry *find_entry(const std::vector<IfdEntry> &entries, std::uint16_t tag);
// The i-th value of an entry as an unsigned integer (BYTE, SHORT, LONG, IFD, LONG8, IFD8).
std::optional<std::uint64_t> ifd_value(const TiffFileView &view, const IfdEntry &e,
                                       std::uint64_t i = 0);
std::optional<std::uint64_t> ifd_first(const TiffFileView &view,
                                       const std::vector<IfdEntry> &entries, std::uint16_t tag);
// First value as a real (RATIONAL, FLOAT, DOUBLE or integer types).
std::optional<double> ifd_real(const TiffFileView &view, const std::vector<IfdEntry> &entries,
                               std::uint16_t tag);
std::optional<std::vector<std::uint64_t>> ifd_values(const TiffFileView &view,
                                                     const std::vector<IfdEntry> &entries,
                                                     std::uint16_t tag, std::uint64_t max);
// Value bytes of a BYTE / ASCII / SBYTE / UNDEFINED entry that lie inside the file.
std::optional<std::span<const std::uint8_t>> ifd_bytes(const TiffFileView &view, const IfdEntry &e);
std::optional<std::string> ifd_text(const TiffFileView &view, const std::vector<IfdEntry> &entries,
                                    std::uint16_t tag);

bool valid_utf8(std::span<const std::uint8_t> bytes);

// The n (1 to 8) low-order bytes of a value in the file's byte order.
ByteBlock tiff_uint_bytes(bool big_endian, std::uint64_t value, int n);

std::vector<ExifTag> read_sub_ifd_tags(const TiffFileView &view, const IfdRead &first,
                                       std::uint16_t pointer_tag, std::uint64_t &budget);

} // namespace codecs::detail
