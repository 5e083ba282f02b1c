#pragma once
// The record and choice readers of preferences.json, typed: a value is read from the bytes by
// the record tables' rules (typed_reader.hpp), then held in its record or enumeration.

#include "json_cursor.hpp"
#include "record_codec.hpp"
#include "typed_reader.hpp"

#include "settings/preferences.hpp"
#include "settings/schema.hpp"

#include <array>
#include <string_view>

namespace app {

// The table of a choice type, built from its names, for the reading rules and their errors.
template <Choice E>
inline constexpr auto choice_variants = [] {
  std::array<settings::Variant, ChoiceNames<E>::names.size()> variants{};
  for (std::size_t i = 0; i < variants.size(); ++i)
    variants[i].name = ChoiceNames<E>::names[i];
  return variants;
}();

template <Choice E>
inline constexpr settings::Type choice_type = settings::enumeration(choice_variants<E>);

template <class T> PrefsResult<T> read_as(JsonCursor &cursor, const settings::Type &type) {
  auto value = read_typed(cursor, type);
  if (!value)
    return std::unexpected(value.error());
  return decode_record<T>(*value);
}

template <Choice E> PrefsResult<E> read_choice_as(JsonCursor &cursor) {
  return read_as<E>(cursor, choice_type<E>);
}

// A section of the document under `key` ("fileHandling").
template <Record R> PrefsResult<R> read_section_as(JsonCursor &cursor, std::string_view key) {
  return read_as<R>(cursor, *settings::section_type(key));
}

// The type of `key` in `record`'s table; the key must be one of its fields.
const settings::Type &member_type(const settings::Type &record, std::string_view key);

} // namespace app
