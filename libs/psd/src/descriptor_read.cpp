/*
 * Reads descriptors, the recursive key and value structures, from a cursor. read_descriptor takes
 * the name, class and items; read_value decodes the common types and hands the others to
 * walk_value, which only finds where they end so that their bytes can be kept raw. Both call back
 * into read_descriptor for nested objects, and the depth passed along bounds that recursion. A
 * type without a known layout fails the whole descriptor, because its length cannot be determined.
 * The string helpers also serve the actions reader.
 */
#include "psd/descriptor_read.hpp"

#include "base/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>

namespace psd {
namespace {

// Values sit one below their descriptor and a nested descriptor one below its value, so each
// object level costs two: descriptors run at depths 0, 2, 4 up to 64, and the one at 64 must be
// empty.
constexpr unsigned kMaxDepth = 64;

PsdError too_deep() { return PsdError::limit("descriptor nesting too deep"); }

// Discards a parsed value but passes its error on, for walks that only need the cursor moved.
template <class T> PsdResult<void> drop(PsdResult<T> result) {
  if (!result)
    return std::unexpected(std::move(result.error()));
  return {};
}

std::string code_text(const std::array<char, 4> &code) {
  return utf8_replacing(std::span(reinterpret_cast<const std::uint8_t *>(code.data()), 4));
}

PsdResult<DescriptorKey> read_key(PsdCursor &cursor) {
  auto length = cursor.read_u32();
  if (!length)
    return std::unexpected(std::move(length.error()));
  // Length 0 means that a four-character code follows, so the shortest key is 5 bytes: a length of
  // 1 and one byte of text.
  if (*length == 0) {
    auto code = cursor.read_code();
    if (!code)
      return std::unexpected(std::move(code.error()));
    return descriptor_key(*code);
  }
  auto bytes = cursor.read_bytes(*length);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return text_key(std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()));
}

PsdResult<double> read_double(PsdCursor &cursor) {
  auto bits = cursor.read_u64();
  if (!bits)
    return std::unexpected(std::move(bits.error()));
  // read_u64 has already put the bytes in order, so the bit pattern is the double: 3F F0 and six
  // zero bytes give 1.0.
  return std::bit_cast<double>(*bits);
}

// A class reference: its UTF-16 name, then its class id key.
PsdResult<void> skip_class(PsdCursor &cursor) {
  if (auto name = read_unicode_string(cursor); !name)
    return std::unexpected(std::move(name.error()));
  if (auto key = read_key(cursor); !key)
    return std::unexpected(std::move(key.error()));
  return {};
}

// Each step of a walk either succeeds or ends it with its error.
#define PSD_TRY(expr)                                                                              \
  if (auto walked = (expr); !walked)                                                               \
  return std::unexpected(std::move(walked.error()))

PsdResult<void> walk_value(PsdCursor &cursor, const std::array<char, 4> &type, unsigned depth);

PsdResult<void> walk_reference_item(PsdCursor &cursor) {
  auto kind = cursor.read_code();
  if (!kind)
    return std::unexpected(std::move(kind.error()));
  const std::string_view k(kind->data(), 4);
  constexpr std::string_view known[] = {"Clss", "prop", "Enmr", "rele", "Idnt", "indx", "name"};
  // Checked before anything else is read, since an unknown kind has no known length to skip.
  if (std::find(std::begin(known), std::end(known), k) == std::end(known))
    return std::unexpected(
        PsdError::unsupported(fmt::format("reference item type {}", code_text(*kind))));
  if (k == "Clss")
    return skip_class(cursor);
  // Every kind other than "Clss" starts with a class reference too, followed by its own data.
  PSD_TRY(skip_class(cursor));
  if (k == "prop")
    return drop(read_key(cursor));
  if (k == "Enmr") {
    PSD_TRY(read_key(cursor));
    return drop(read_key(cursor));
  }
  if (k == "rele" || k == "Idnt" || k == "indx")
    return cursor.skip(4);
  return drop(read_unicode_string(cursor)); // "name"
}

// per_item must not exceed the smallest encoding of an item, or valid data is refused. The check
// stops a huge count before the loop starts; each item still checks its own reads.
PsdResult<void> walk_counted(PsdCursor &cursor, std::size_t per_item,
                             const std::function<PsdResult<void>()> &item) {
  auto count = cursor.read_u32();
  if (!count)
    return std::unexpected(std::move(count.error()));
  PSD_TRY(cursor.require(static_cast<std::uint64_t>(*count) * per_item));
  for (std::uint32_t i = 0; i < *count; ++i)
    PSD_TRY(item());
  return {};
}

// Moves past one value at its depth (one below its descriptor's).
PsdResult<void> walk_value(PsdCursor &cursor, const std::array<char, 4> &type, unsigned depth) {
  const std::string_view t(type.data(), 4);
  // The nested descriptor is fully parsed and thrown away, as its length is not stored and can
  // only be found by reading it.
  if (t == "Objc" || t == "GlbO")
    return drop(read_descriptor(cursor, depth + 1));
  if (t == "ObAr") {
    PSD_TRY(cursor.skip(4));
    return drop(read_descriptor(cursor, depth + 1));
  }
  if (t == "doub" || t == "comp")
    return cursor.skip(8);
  if (t == "long")
    return cursor.skip(4);
  if (t == "bool")
    return cursor.skip(1);
  if (t == "UntF")
    return cursor.skip(12);
  if (t == "TEXT")
    return drop(read_unicode_string(cursor));
  if (t == "enum") {
    PSD_TRY(read_key(cursor));
    return drop(read_key(cursor));
  }
  if (t == "type" || t == "GlbC")
    return skip_class(cursor);
  if (t == "alis" || t == "Pth " || t == "tdta") {
    auto length = cursor.read_u32();
    if (!length)
      return std::unexpected(std::move(length.error()));
    return cursor.skip(*length);
  }
  if (t == "UnFl") {
    // Four bytes precede the count, then each item is 8 bytes.
    PSD_TRY(cursor.skip(4));
    return walk_counted(cursor, 8, [&] { return cursor.skip(8); });
  }
  if (t == "VlLs") {
    auto count = cursor.read_u32();
    if (!count)
      return std::unexpected(std::move(count.error()));
    // Only the 4-byte type code is certain for each element, so that is all the count can be
    // tested against.
    PSD_TRY(cursor.require(static_cast<std::uint64_t>(*count) * 4));
    // Lists recurse without passing through read_descriptor, so they need their own depth check.
    // An empty list is still accepted at the limit.
    if (*count > 0 && depth >= kMaxDepth)
      return std::unexpected(too_deep());
    for (std::uint32_t i = 0; i < *count; ++i) {
      auto element = cursor.read_code();
      if (!element)
        return std::unexpected(std::move(element.error()));
      PSD_TRY(walk_value(cursor, *element, depth + 1));
    }
    return {};
  }
  if (t == "obj ")
    return walk_counted(cursor, 8, [&] { return walk_reference_item(cursor); });
  return std::unexpected(
      PsdError::unsupported(fmt::format("descriptor OSType {}", code_text(type))));
}

// Value types without a case here, such as "long" and "VlLs", end up as RawValue.
PsdResult<DescriptorValue> read_value(PsdCursor &cursor, const std::array<char, 4> &type,
                                      unsigned depth) {
  const std::string_view t(type.data(), 4);
  if (t == "bool") {
    auto byte = cursor.read_u8();
    if (!byte)
      return std::unexpected(std::move(byte.error()));
    return DescriptorValue(*byte != 0);
  }
  if (t == "doub") {
    auto value = read_double(cursor);
    if (!value)
      return std::unexpected(std::move(value.error()));
    return DescriptorValue(*value);
  }
  if (t == "UntF") {
    auto unit = cursor.read_code();
    if (!unit)
      return std::unexpected(std::move(unit.error()));
    auto value = read_double(cursor);
    if (!value)
      return std::unexpected(std::move(value.error()));
    return DescriptorValue(UnitFloat{*unit, *value});
  }
  if (t == "TEXT") {
    auto units = read_unicode_string(cursor);
    if (!units)
      return std::unexpected(std::move(units.error()));
    return DescriptorValue(unicode_to_string(*units));
  }
  if (t == "enum") {
    auto enum_type = read_key(cursor);
    if (!enum_type)
      return std::unexpected(std::move(enum_type.error()));
    auto value = read_key(cursor);
    if (!value)
      return std::unexpected(std::move(value.error()));
    // Only the texts are kept; whether each key was a four-character code or a string is lost
    // here.
    return DescriptorValue(Enumerated{enum_type->text, value->text});
  }
  if (t == "Objc") {
    auto nested = read_descriptor(cursor, depth + 1);
    if (!nested)
      return std::unexpected(std::move(nested.error()));
    return DescriptorValue(nest(std::move(*nested)));
  }
  // The type code was consumed by the caller, so the raw bytes hold the value alone and the type
  // is stored beside them.
  const std::size_t start = cursor.position();
  PSD_TRY(walk_value(cursor, type, depth));
  const auto raw = cursor.bytes_since(start);
  return DescriptorValue(RawValue{type, {raw.begin(), raw.end()}});
}

} // namespace

// The count is in 16-bit units, not bytes. The bytes are claimed before the string is allocated,
// so a false count in a short file fails first. Trailing NULs stay in the result.
PsdResult<std::u16string> read_unicode_string(PsdCursor &cursor) {
  auto count = cursor.read_u32();
  if (!count)
    return std::unexpected(std::move(count.error()));
  auto bytes = cursor.read_bytes(static_cast<std::size_t>(*count) * 2);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  std::u16string units(*count, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(((*bytes)[2 * i] << 8) | (*bytes)[2 * i + 1]);
  return units;
}

std::string unicode_to_string(const std::u16string &units) {
  std::size_t end = units.size();
  // Only NULs at the end are dropped; one inside the text is kept.
  while (end > 0 && units[end - 1] == u'\0')
    --end;
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit < 0xDC00;
    if (high && i + 1 < end && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in
      // hexadecimal. The low half is then skipped.
      base::append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // A surrogate without its partner cannot be encoded in UTF-8 and becomes U+FFFD.
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      base::append_utf8(out, 0xFFFD);
    } else {
      base::append_utf8(out, unit);
    }
  }
  return out;
}

std::string utf8_replacing(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = base::utf8_sequence_length(text.substr(i));
    // Length 0 marks a byte that starts no valid sequence. Exactly one byte is replaced, so
    // reading resumes at the next one and the loop always advances.
    if (n == 0) {
      base::append_utf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

PsdResult<Descriptor> read_descriptor(PsdCursor &cursor, unsigned depth) {
  if (depth > kMaxDepth)
    return std::unexpected(too_deep());
  // A copy of the cursor, put back by every failure after this point, so the caller finds it where
  // the descriptor began even when a nested item fails.
  const PsdCursor start = cursor;
  const auto fail = [&](PsdError error) -> PsdResult<Descriptor> {
    cursor = start;
    return std::unexpected(std::move(error));
  };
  Descriptor out;
  auto name = read_unicode_string(cursor);
  if (!name)
    return fail(std::move(name.error()));
  out.name = unicode_to_string(*name);
  auto class_id = read_key(cursor);
  if (!class_id)
    return fail(std::move(class_id.error()));
  // descriptor_key always makes a text of four bytes, which makes the copy of 4 valid. A class id
  // stored as a string leaves the field at its default.
  if (class_id->four_char)
    std::memcpy(out.class_id.data(), class_id->text.data(), 4);
  auto count = cursor.read_u32();
  if (!count)
    return fail(std::move(count.error()));
  // The smallest item takes 10 bytes: a 5-byte key, the 4-byte type and a 1-byte "bool".
  if (auto room = cursor.require(static_cast<std::uint64_t>(*count) * 10); !room)
    return fail(std::move(room.error()));
  // Items would lie below the limit, so only an empty descriptor is accepted at this depth.
  if (*count > 0 && depth == kMaxDepth)
    return fail(too_deep());
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto key = read_key(cursor);
    if (!key)
      return fail(std::move(key.error()));
    auto type = cursor.read_code();
    if (!type)
      return fail(std::move(type.error()));
    auto value = read_value(cursor, *type, depth + 1);
    if (!value)
      return fail(std::move(value.error()));
    out.items.emplace_back(std::move(*key), std::move(*value));
  }
  return out;
}

} // namespace psd
