/*
 * Reads just enough of a TrueType or OpenType file to learn its line metrics, without a font
 * library. font_vertical_metrics locates the face, finds two tables through find_table and
 * converts their values to fractions of the em; every read goes through be, so a truncated file
 * yields no result instead of an overrun. The size factors and the file loader stand apart from
 * this parsing.
 */
#include "editor_ui/fonts.hpp"

#include <sys/stat.h>

#include <fstream>

namespace ui {
namespace {

// Reads n big-endian bytes, at most 4 to fit the result: 07 D0 gives 2000. Subtracting in the
// bounds check avoids the overflow that at + n could have.
std::optional<std::uint32_t> be(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
  if (at > b.size() || n > b.size() - at)
    return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i)
    v = (v << 8) | b[at + i];
  return v;
}

// The offset and length of table `tag` in the directory at `dir`.
std::optional<std::pair<std::size_t, std::size_t>>
find_table(std::span<const std::uint8_t> b, std::size_t dir, std::string_view tag) {
  const auto count = be(b, dir + 4, 2);
  if (!count)
    return std::nullopt;
  for (std::size_t i = 0; i < *count; ++i) {
    // Records of 16 bytes follow a 12-byte header, so record 2 starts at dir + 44.
    const std::size_t rec = dir + 12 + 16 * i;
    const auto t = be(b, rec, 4);
    const auto off = be(b, rec + 8, 4);
    const auto len = be(b, rec + 12, 4);
    if (!t || !off || !len)
      return std::nullopt;
    // The tag must have at least four characters.
    const std::uint32_t want = (std::uint32_t(std::uint8_t(tag[0])) << 24) |
                               (std::uint32_t(std::uint8_t(tag[1])) << 16) |
                               (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint8_t(tag[3]);
    if (*t == want)
      return std::pair<std::size_t, std::size_t>{*off, *len};
  }
  return std::nullopt;
}

float signed16(std::uint32_t v) { return static_cast<float>(static_cast<std::int16_t>(v)); }

} // namespace

float font_size_factor(std::optional<std::uint8_t> step) noexcept {
  // No step counts as step 1. A size of 12 becomes 10, 12, 14 or 16 for steps 0 to 3.
  switch (step.value_or(1)) {
  case 0:
    return 5.0f / 6.0f;
  case 2:
    return 7.0f / 6.0f;
  case 3:
    return 4.0f / 3.0f;
  default:
    return 1.0f;
  }
}

std::optional<VerticalMetrics> font_vertical_metrics(std::span<const std::uint8_t> bytes,
                                                     std::uint32_t face) {
  std::size_t dir = 0;
  // A collection lists one directory offset per face after its 12-byte header. For a single font
  // the directory is at 0 and the face number is ignored.
  if (bytes.size() >= 4 && bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' &&
      bytes[3] == 'f') {
    const auto faces = be(bytes, 8, 4);
    if (!faces || face >= *faces)
      return std::nullopt;
    const auto offset = be(bytes, 12 + 4 * std::size_t{face}, 4);
    if (!offset)
      return std::nullopt;
    dir = *offset;
  }
  const auto hhea = find_table(bytes, dir, "hhea");
  const auto head = find_table(bytes, dir, "head");
  // The minimum lengths cover the last bytes read below: 8 to 9 in hhea, 18 to 19 in head.
  if (!hhea || !head || hhea->second < 10 || head->second < 20)
    return std::nullopt;
  const auto asc = be(bytes, hhea->first + 4, 2);
  const auto desc = be(bytes, hhea->first + 6, 2);
  const auto gap = be(bytes, hhea->first + 8, 2);
  const auto upem = be(bytes, head->first + 18, 2);
  if (!asc || !desc || !gap || !upem || *upem == 0)
    return std::nullopt;
  const auto em = static_cast<float>(*upem);
  // The sign matters for the descender: -483 in an em of 2048 becomes about -0.236.
  return VerticalMetrics{signed16(*asc) / em, signed16(*desc) / em, signed16(*gap) / em};
}

std::optional<std::vector<std::uint8_t>> read_font_file(const std::string &path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is refused like a directory. Empty files and
  // those above 128 MiB are refused before any memory is allocated.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 ||
      st.st_size > 134'217'728)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  if (!in.read(reinterpret_cast<char *>(bytes.data()), st.st_size))
    return std::nullopt;
  return bytes;
}

} // namespace ui
