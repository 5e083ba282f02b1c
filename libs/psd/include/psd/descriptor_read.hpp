#pragma once
// Reading the descriptor byte format of PSD and action files, big-endian. A descriptor is its
// class name (UTF-16 text), class id key, item count and items (key, 4-byte type, value); a key
// is a u32 length and its bytes, length 0 meaning a four-character code follows.
//
// Announced counts are trusted only once the bytes they need are there (10 per item, 4 per list
// element, 8 per reference item or unit float, 2 per UTF-16 unit, a byte run's whole length),
// and nesting stops at depth 64 ("descriptor nesting too deep"). Booleans, doubles, unit floats,
// text, enumerated values and objects are read into the record; every other kind is walked
// through and kept as RawValue. Nothing partly read is returned on failure.

#include "psd/cursor.hpp"
#include "psd/descriptor.hpp"

#include <string>

namespace psd {

// A u32 count of UTF-16 units and the units exactly as stored (no NUL dropped, nothing decoded).
[[nodiscard]] PsdResult<std::u16string> read_unicode_string(PsdCursor &cursor);
// The text with its trailing NUL units dropped, unpaired surrogates replaced by U+FFFD.
std::string unicode_to_string(const std::u16string &units);
// UTF-8 bytes as text, each invalid sequence replaced by U+FFFD.
std::string utf8_replacing(std::span<const std::uint8_t> bytes);

[[nodiscard]] PsdResult<Descriptor> read_descriptor(PsdCursor &cursor, unsigned depth);

} // namespace psd
