/*
 * Reads the 35 mm equivalent focal length from an EXIF block. read_exif strips the optional
 * prefix, lets Tiff::read_header set the byte order that later reads depend on, then follows the
 * first directory to the EXIF one and looks up the tag there. A failure at any step returns the
 * values with the focal length untouched.
 */
#include "algo/exif_read.hpp"

#include <cstddef>

namespace algo {
namespace {

constexpr std::uint16_t exif_ifd_tag = 0x8769;
constexpr std::uint16_t focal_35mm_tag = 0xA405;
constexpr std::uint16_t type_short = 3;
constexpr std::uint16_t type_long = 4;
constexpr std::size_t entry_size = 12;

class Tiff {
public:
  explicit Tiff(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool read_header(std::uint32_t &first_ifd) {
    if (bytes_.size() < 8)
      return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I')
      little_ = true;
    else if (bytes_[0] == 'M' && bytes_[1] == 'M')
      little_ = false;
    else
      return false;
    std::uint16_t magic = 0;
    return u16(2, magic) && magic == 42 && u32(4, first_ifd);
  }

  // The first entry of `tag` in the IFD at `offset`: its type, count and value field's offset.
  bool find(std::uint32_t offset, std::uint16_t tag, std::uint16_t &type, std::uint32_t &count,
            std::size_t &value_at) const {
    std::uint16_t entries = 0;
    if (!u16(offset, entries))
      return false;
    for (std::size_t i = 0; i < entries; ++i) {
      // Entries follow a two-byte count. With the directory at 8, entry 2 starts at 8 + 2 + 24 =
      // 34 and its value field at 42.
      const std::size_t at = std::size_t(offset) + 2 + i * entry_size;
      std::uint16_t entry_tag = 0;
      if (!u16(at, entry_tag) || !u16(at + 2, type) || !u32(at + 4, count))
        return false;
      if (entry_tag == tag) {
        value_at = at + 8;
        return true;
      }
    }
    return false;
  }

  bool u16(std::size_t at, std::uint16_t &out) const {
    // Testing at first keeps the unsigned subtraction from wrapping for offsets beyond the end.
    if (at > bytes_.size() || bytes_.size() - at < 2)
      return false;
    out = little_ ? std::uint16_t(bytes_[at] | bytes_[at + 1] << 8)
                  : std::uint16_t(bytes_[at] << 8 | bytes_[at + 1]);
    return true;
  }

  bool u32(std::size_t at, std::uint32_t &out) const {
    std::uint16_t a = 0, b = 0;
    if (!u16(at, a) || !u16(at + 2, b))
      return false;
    out = little_ ? std::uint32_t(a) | std::uint32_t(b) << 16 : std::uint32_t(a) << 16 | b;
    return true;
  }

private:
  std::span<const std::uint8_t> bytes_;
  bool little_ = true;
};

std::span<const std::uint8_t> without_exif_header(std::span<const std::uint8_t> block) {
  if (block.size() >= 4 && block[0] == 'E' && block[1] == 'x' && block[2] == 'i' &&
      block[3] == 'f') {
    // Up to two zero bytes after the letters are skipped, so that offsets count from the TIFF
    // header.
    std::size_t skip = 4;
    while (skip < 6 && skip < block.size() && block[skip] == 0)
      ++skip;
    return block.subspan(skip);
  }
  return block;
}

} // namespace

ExifValues read_exif(std::span<const std::uint8_t> block) noexcept {
  ExifValues values;
  Tiff reader(without_exif_header(block));
  std::uint32_t ifd0 = 0, exif_ifd = 0, count = 0;
  std::uint16_t type = 0, focal = 0;
  std::size_t value_at = 0;
  if (!reader.read_header(ifd0) || !reader.find(ifd0, exif_ifd_tag, type, count, value_at) ||
      type != type_long || count != 1 || !reader.u32(value_at, exif_ifd))
    return values;
  // A single short sits in the first two bytes of the value field, so it is read there directly.
  if (!reader.find(exif_ifd, focal_35mm_tag, type, count, value_at) || type != type_short ||
      count < 1 || !reader.u16(value_at, focal))
    return values;
  // A stored 0 leaves the focal length unset.
  if (focal > 0)
    values.focal_length_35mm = double(focal);
  return values;
}

} // namespace algo
