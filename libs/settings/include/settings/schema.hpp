#pragma once
// The shape of a settings record, declared once as constant tables: which keys it has, in which
// order, the kind of value under each and its default. One reader and one writer
// (record_reader.hpp, record_writer.hpp) work from these tables for every record, so all
// records share the reading rules:
//
// - a record is a JSON object read by exact key (unknown keys skipped with their values, a field
//   named twice refused, absent fields defaulted or, when required, refused), or a JSON array of
//   its field values in declaration order (a shorter array defaults the rest, a longer one is
//   refused); any other kind is refused naming "struct <Name>";
// - enumerations are externally tagged: a bare name, or a one-member object {name: payload},
//   null for a name without payload;
// - numbers convert to the field's width (32-bit floats round to the nearest float), unsigned
//   integers accept only JSON integers in range.
//
// A record value in memory is its canonical JSON object: every field present, the members in
// ascending byte order of their keys (as every JSON object the engine builds).

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace settings {

enum class Kind : std::uint8_t {
  Bool,
  String,
  F32,
  F64,
  U8,
  U16,
  U32,
  U64,
  I32,
  I64,
  Enum,     // variants
  List,     // element
  Map,      // text keys to element
  Record,   // name, fields
  Any,      // any JSON value, kept unchanged
  Optional, // null or element
  Tuple,    // a fixed-length array: `fields` by position, or `length` elements of `element`
  Custom,   // read by `custom`
};

struct Type;
struct JsonError;

struct Variant {
  std::string_view name;
  const Type *payload = nullptr; // null: a name without data
  bool object_body = false;      // the payload must be a JSON object (a struct variant)
};

struct Field {
  std::string_view key;
  const Type *type = nullptr;
  std::string_view fallback{}; // the default as JSON text; empty: the type's own default
  bool required = false;
  std::string_view alias{};      // a second key naming the same field
  bool only_when_true = false;   // a flag written only when set (read as usual)
  bool only_when_filled = false; // a list written only when it holds something
};

struct Type {
  Kind kind = Kind::Any;
  // A record's name, as its errors give it; for a tuple, what its errors expect (default "a
  // tuple of size N"); for an unsigned integer, the type its errors expect (default its width,
  // "u64").
  std::string_view name{};
  std::span<const Field> fields{};
  std::span<const Variant> variants{};
  const Type *element = nullptr;
  std::size_t length = 0;
  // A value with a reading rule of its own (Kind::Custom).
  std::expected<nlohmann::json, JsonError> (*custom)(const nlohmann::json &value) = nullptr;
  // Checks and normalises a record once all its fields are read.
  std::expected<nlohmann::json, JsonError> (*finish)(nlohmann::json record) = nullptr;
  // How a Kind::Custom value is written as JSON text; null: as it is held.
  const Type *written_as = nullptr;
};

namespace types {
inline constexpr Type boolean{.kind = Kind::Bool};
inline constexpr Type text{.kind = Kind::String};
inline constexpr Type f32{.kind = Kind::F32};
inline constexpr Type f64{.kind = Kind::F64};
inline constexpr Type u8{.kind = Kind::U8};
inline constexpr Type u16{.kind = Kind::U16};
inline constexpr Type u32{.kind = Kind::U32};
inline constexpr Type u64{.kind = Kind::U64};
inline constexpr Type i32{.kind = Kind::I32};
inline constexpr Type i64{.kind = Kind::I64};
inline constexpr Type any{.kind = Kind::Any};
inline constexpr Type text_list{.kind = Kind::List, .element = &text};
inline constexpr Type text_map{.kind = Kind::Map, .element = &text};
inline constexpr Type any_map{.kind = Kind::Map, .element = &any};
inline constexpr Type optional_text{.kind = Kind::Optional, .element = &text};
inline constexpr Type optional_any{.kind = Kind::Optional, .element = &any};
inline constexpr Type f32_pair{.kind = Kind::Tuple, .element = &f32, .length = 2};
} // namespace types

// The record type for `fields`.
consteval Type record(std::string_view name, std::span<const Field> fields) {
  return Type{.kind = Kind::Record, .name = name, .fields = fields};
}
consteval Type enumeration(std::span<const Variant> variants) {
  return Type{.kind = Kind::Enum, .variants = variants};
}
consteval Type list_of(const Type &element) {
  return Type{.kind = Kind::List, .element = &element};
}
consteval Type map_of(const Type &element) { return Type{.kind = Kind::Map, .element = &element}; }
consteval Type fixed_array(const Type &element, std::size_t length, std::string_view expected) {
  return Type{.kind = Kind::Tuple, .name = expected, .element = &element, .length = length};
}
// A fixed-length array of values of their own kinds ([position, colour]).
consteval Type tuple_of(std::span<const Field> fields) {
  return Type{.kind = Kind::Tuple, .fields = fields, .length = fields.size()};
}
consteval Type optional(const Type &element) {
  return Type{.kind = Kind::Optional, .element = &element};
}

} // namespace settings
