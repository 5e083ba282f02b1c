#pragma once
// Checks of a typed preference record against the record table it is read by: the same keys in
// the same order, the same defaults, and every choice name of the table held by the record.

#include "preferences/json_cursor.hpp"
#include "preferences/record_codec.hpp"
#include "preferences/section_reader.hpp"

#include "settings/record_reader.hpp"
#include "settings/schema.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace prefs_testing {

// The choice names a field of `type` can hold, with the JSON that holds each.
inline std::vector<nlohmann::json> choice_values(const settings::Type &type) {
  using settings::Kind;
  std::vector<nlohmann::json> out;
  const bool wrapped = type.kind == Kind::Optional || type.kind == Kind::List;
  const settings::Type &inner = wrapped ? *type.element : type;
  if (inner.kind != Kind::Enum)
    return out;
  for (const settings::Variant &variant : inner.variants) {
    const nlohmann::json name = std::string(variant.name);
    out.push_back(type.kind == Kind::List ? nlohmann::json::array({name}) : name);
  }
  return out;
}

template <class R> void expect_matches_table(const settings::Type &type) {
  SCOPED_TRACE(std::string(type.name));
  std::vector<std::string_view> keys;
  for (const settings::Field &field : type.fields)
    keys.push_back(field.key);
  EXPECT_EQ(app::record_keys<R>(), keys);

  const nlohmann::json defaults = settings::default_value(type);
  EXPECT_EQ(app::encode_value(R{}), defaults);
  EXPECT_EQ(app::encode_value(app::decode_record<R>(defaults)), defaults);
  for (const settings::Field &field : type.fields)
    for (const nlohmann::json &value : choice_values(*field.type)) {
      nlohmann::json record = defaults;
      record[std::string(field.key)] = value;
      EXPECT_EQ(app::encode_value(app::decode_record<R>(record)), record) << field.key;
    }
}

// The names of choice `E` are those of `key` in `record`'s table, in the same order (an
// optional choice or a list of choices counts by its element).
template <app::Choice E>
void expect_choice_names(const settings::Type &record, std::string_view key) {
  SCOPED_TRACE(std::string(key));
  // Copies: the JSON values holding the names end with the loop.
  std::vector<std::string> names;
  for (const nlohmann::json &value : choice_values(app::member_type(record, key)))
    names.push_back((value.is_array() ? value[0] : value).get<std::string>());
  const auto ours = app::choice_names<E>();
  EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.end()), names);
}

// `read` applied to a cursor over `text`, which must be read whole.
template <class Read> auto read_text(Read read, std::string_view text) {
  app::JsonCursor cursor(text);
  auto out = read(cursor);
  if (out) {
    EXPECT_FALSE(cursor.peek()) << text;
  }
  return out;
}

} // namespace prefs_testing
