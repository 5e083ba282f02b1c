#pragma once
// The byte primitives of the PSD container: big-endian appends, length placeholders patched
// once the section behind them is written, Pascal and UTF-16 strings, and the reads the section
// readers add to PsdCursor. A 4-byte length that would need 2^32 or more fails with
// "section too large for 32-bit length (use PSB)".

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

#include <string>
#include <string_view>

namespace psd {

void put_bytes(Bytes &out, std::span<const std::uint8_t> bytes);
void put_u16(Bytes &out, std::uint16_t value);
void put_u32(Bytes &out, std::uint32_t value);
void put_u64(Bytes &out, std::uint64_t value);
void write_psd_rect(Bytes &out, const PsdRect &rect);
// min(length, 255) as the length byte, those bytes, zero padding to a multiple of `alignment`.
void write_pascal_string(Bytes &out, std::span<const std::uint8_t> bytes, std::size_t alignment);

// Appends 8 zero bytes when `wide`, else 4, and returns where they start.
std::size_t reserve_length(Bytes &out, bool wide);
// Writes into the placeholder the count of bytes after it.
[[nodiscard]] PsdResult<void> patch_length(Bytes &out, std::size_t position, bool wide);
// The 32-bit length limit as an error value.
PsdError section_too_large();

[[nodiscard]] PsdResult<FourCC> read_fourcc(PsdCursor &cursor);
[[nodiscard]] PsdResult<std::int16_t> read_i16(PsdCursor &cursor);
[[nodiscard]] PsdResult<std::int32_t> read_i32(PsdCursor &cursor);
// 8 bytes when `wide`, else 4.
[[nodiscard]] PsdResult<std::uint64_t> read_length(PsdCursor &cursor, bool wide);
[[nodiscard]] PsdResult<PsdRect> read_psd_rect(PsdCursor &cursor);
// A length byte L, L bytes, then the pad to a multiple of `alignment` (skipped unchecked).
[[nodiscard]] PsdResult<Bytes> read_pascal_string(PsdCursor &cursor, std::size_t alignment);

// UTF-8 text as UTF-16 units without a terminator; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// The same with one NUL unit appended, as PSD Unicode strings are stored.
std::u16string to_unicode_string(std::string_view text);
// At most 1024 units, cut before the character that would pass them (a surrogate pair whole
// or not at all), without a terminator.
std::u16string to_utf16_capped(std::string_view text);

// A sampled plane's samples as floats: big-endian 16-bit words / 65535 at depth 16 (an odd last
// byte ignored), bytes / 255 otherwise.
std::vector<float> sample_plane_to_f32(std::span<const std::uint8_t> plane, std::uint16_t depth);

// Width and height of a rectangle: "rectangle has negative size" (InvalidData) or "layer
// dimensions exceed 300000" (LimitExceeded).
struct RectSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};
[[nodiscard]] PsdResult<RectSize> rect_size(const PsdRect &rect);

inline constexpr std::uint32_t kMaxDimension = 300000;

} // namespace psd
