/*
 * Appends big-endian integers, rectangles, length-prefixed strings and section lengths to a
 * growing byte buffer, and reads the same shapes back through a PsdCursor. A section whose size is
 * not yet known is written in three steps: reserve_length, the content, then patch_length with the
 * position that reserve_length returned. The read helpers hand the cursor's error on to the
 * caller. UTF-8 text is turned into UTF-16, with malformed bytes replaced instead of rejected.
 */
#include "psd/psd_bytes.hpp"

#include "base/utf8.hpp"

namespace psd {
namespace {

// Shifting from the highest byte down makes the result independent of the host byte order: the
// 16-bit value 0x1234 is appended as 0x12, 0x34.
template <class T> void put_be(Bytes &out, T value) {
  for (std::size_t b = sizeof(T); b-- > 0;)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}

void put_utf16(std::u16string &out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
    return;
  }
  // U+1F600 leaves 0xF600 here. Its upper bits, 0x3D, give the high surrogate 0xD83D and its low
  // ten bits, 0x200, give the low surrogate 0xDE00.
  code -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

// The sequence must be complete, valid and not empty, since nothing is checked here; utf8_to_utf16
// passes only what base::utf8_sequence_length accepted.
char32_t decode_utf8(std::string_view sequence) {
  const auto c = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1)
    return c;
  // The shift leaves just the payload bits of the lead byte: for three bytes 0x7F >> 3 is 0x0F, so
  // E2 82 AC starts with 2 and ends as 0x20AC.
  char32_t code = c & (0x7F >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k)
    code = (code << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return code;
}

} // namespace

void put_bytes(Bytes &out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void put_u16(Bytes &out, std::uint16_t value) { put_be(out, value); }
void put_u32(Bytes &out, std::uint32_t value) { put_be(out, value); }
void put_u64(Bytes &out, std::uint64_t value) { put_be(out, value); }

void write_psd_rect(Bytes &out, const PsdRect &rect) {
  for (const std::int32_t value : {rect.top, rect.left, rect.bottom, rect.right})
    put_u32(out, static_cast<std::uint32_t>(value));
}

void write_pascal_string(Bytes &out, std::span<const std::uint8_t> bytes, std::size_t alignment) {
  // The length is stored in one byte, so anything past 255 bytes is cut off.
  const std::size_t n = std::min<std::size_t>(bytes.size(), 255);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  // The length byte counts towards the alignment: four name bytes with alignment 4 occupy five
  // bytes and get three zeros.
  if (alignment > 1)
    out.insert(out.end(), (alignment - (n + 1) % alignment) % alignment, 0);
}

std::size_t reserve_length(Bytes &out, bool wide) {
  const std::size_t position = out.size();
  out.insert(out.end(), wide ? 8 : 4, 0);
  return position;
}

PsdError section_too_large() {
  return PsdError::limit("section too large for 32-bit length (use PSB)");
}

// The stored length leaves out the length field itself. The position must come from reserve_length
// with the same value of wide, and everything appended since then is counted.
PsdResult<void> patch_length(Bytes &out, std::size_t position, bool wide) {
  const std::size_t width = wide ? 8 : 4;
  const std::uint64_t count = out.size() - position - width;
  if (!wide && count > 0xFFFFFFFFULL)
    return std::unexpected(section_too_large());
  for (std::size_t b = 0; b < width; ++b)
    out[position + b] = static_cast<std::uint8_t>(count >> (8 * (width - 1 - b)));
  return {};
}

PsdResult<FourCC> read_fourcc(PsdCursor &cursor) {
  auto bytes = cursor.read_bytes(4);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return FourCC{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}

PsdResult<std::int16_t> read_i16(PsdCursor &cursor) {
  auto value = cursor.read_u16();
  if (!value)
    return std::unexpected(std::move(value.error()));
  // The cast reinterprets the 16 bits as two's complement, so 0xFFFF becomes -1.
  return static_cast<std::int16_t>(*value);
}

PsdResult<std::int32_t> read_i32(PsdCursor &cursor) {
  auto value = cursor.read_u32();
  if (!value)
    return std::unexpected(std::move(value.error()));
  return static_cast<std::int32_t>(*value);
}

// Both widths come back as 64 bits, so callers can compare lengths without caring which form was
// stored.
PsdResult<std::uint64_t> read_length(PsdCursor &cursor, bool wide) {
  if (wide)
    return cursor.read_u64();
  auto value = cursor.read_u32();
  if (!value)
    return std::unexpected(std::move(value.error()));
  return std::uint64_t{*value};
}

PsdResult<PsdRect> read_psd_rect(PsdCursor &cursor) {
  PsdRect rect;
  // The order top, left, bottom, right has to match write_psd_rect.
  for (std::int32_t *field : {&rect.top, &rect.left, &rect.bottom, &rect.right}) {
    auto value = read_i32(cursor);
    if (!value)
      return std::unexpected(std::move(value.error()));
    *field = *value;
  }
  return rect;
}

PsdResult<Bytes> read_pascal_string(PsdCursor &cursor, std::size_t alignment) {
  auto length = cursor.read_u8();
  if (!length)
    return std::unexpected(std::move(length.error()));
  auto bytes = cursor.read_bytes(*length);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  Bytes name(bytes->begin(), bytes->end());
  if (alignment > 1) {
    // Same padding sum as in write_pascal_string. The padding is part of the string, so failing to
    // skip it fails the whole read.
    const std::size_t pad = (alignment - (std::size_t{*length} + 1) % alignment) % alignment;
    if (auto skipped = cursor.skip(pad); !skipped)
      return std::unexpected(std::move(skipped.error()));
  }
  return name;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // The byte count is enough room: sequences of one to three bytes give one unit, four bytes give
  // two, and a bad byte gives one.
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = base::utf8_sequence_length(text);
    // Zero means that no valid sequence starts here. Dropping a single byte keeps the loop moving
    // and lets decoding resume at the next valid sequence.
    if (n == 0) {
      out.push_back(u'\uFFFD');
      text.remove_prefix(1);
      continue;
    }
    put_utf16(out, decode_utf8(text.substr(0, n)));
    text.remove_prefix(n);
  }
  return out;
}

// The terminator is part of the returned size, so an empty text gives one unit.
std::u16string to_unicode_string(std::string_view text) {
  std::u16string units = utf8_to_utf16(text);
  units.push_back(u'\0');
  return units;
}

std::u16string to_utf16_capped(std::string_view text) {
  constexpr std::size_t kCap = 1024;
  const std::u16string units = utf8_to_utf16(text);
  // With 1023 ASCII letters followed by U+1F600 there are 1025 units. The cap keeps 1024, the last
  // of which is a high surrogate, so the result shrinks to 1023.
  std::size_t end = std::min(units.size(), kCap);
  // A high surrogate as the last unit kept would split its pair.
  if (end < units.size() && end > 0 && units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF)
    --end;
  return units.substr(0, end);
}

// Scales samples to the range 0 to 1. Any depth other than 16 is read as one byte per sample.
std::vector<float> sample_plane_to_f32(std::span<const std::uint8_t> plane, std::uint16_t depth) {
  std::vector<float> out;
  if (depth == 16) {
    out.reserve(plane.size() / 2);
    // Samples are big-endian pairs. The condition i + 1 < size leaves out an unpaired last byte.
    for (std::size_t i = 0; i + 1 < plane.size(); i += 2)
      out.push_back(static_cast<float>((plane[i] << 8) | plane[i + 1]) / 65535.0F);
    return out;
  }
  out.reserve(plane.size());
  for (const std::uint8_t byte : plane)
    out.push_back(static_cast<float>(byte) / 255.0F);
  return out;
}

PsdResult<RectSize> rect_size(const PsdRect &rect) {
  // Widening before the subtraction avoids signed overflow, for example with right at 2147483647
  // and left at -1. Empty rectangles are accepted and give a size of zero.
  const std::int64_t width = std::int64_t{rect.right} - rect.left;
  const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
  if (width < 0 || height < 0)
    return std::unexpected(PsdError::invalid("rectangle has negative size"));
  if (width > kMaxDimension || height > kMaxDimension)
    return std::unexpected(PsdError::limit("layer dimensions exceed 300000"));
  return RectSize{static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)};
}

} // namespace psd
