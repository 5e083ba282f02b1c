/*
 * Reads JSON from the cursor under the rules of a settings::Type and returns it in one canonical
 * form. read_typed() picks a reader by kind, and the readers of containers call it again for their
 * parts. Records become objects with each field present, whether written as an object or as an
 * array, which is what decode_record() relies on. Each array or object read here is bracketed by
 * enter() and leave() on the cursor. The first error ends the read and is passed up unchanged.
 */
#include "typed_reader.hpp"

#include "settings/json_error.hpp"
#include "settings/record_reader.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace app {
namespace {

using nlohmann::json;
using settings::Kind;
using settings::Type;
using Read = PrefsResult<json>;

std::unexpected<PreferencesError> fail(const JsonCursor &cursor, const settings::JsonError &error) {
  return std::unexpected(cursor.error(error.text));
}

// The "invalid type" error for the value at the cursor, which is passed over when a scalar.
std::unexpected<PreferencesError> wrong_type(JsonCursor &cursor, std::string_view expected) {
  // If the value found is itself malformed, that error is reported in place of the type mismatch.
  auto found = cursor.describe_next();
  if (!found)
    return std::unexpected(found.error());
  return fail(cursor, settings::invalid_type_text(*found, expected));
}

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

Read read_flag(JsonCursor &cursor) {
  const auto c = cursor.peek();
  // With no byte left the test fails too, and wrong_type() reports the end of the text.
  if (c && (*c == 't' || *c == 'f')) {
    if (auto read = cursor.literal(*c == 't' ? "true" : "false"); !read)
      return std::unexpected(read.error());
    return json(*c == 't');
  }
  return wrong_type(cursor, "a boolean");
}

Read read_text(JsonCursor &cursor) {
  const auto c = cursor.peek();
  if (c && *c == '"') {
    auto read = cursor.text();
    if (!read)
      return std::unexpected(read.error());
    return json(std::move(*read));
  }
  return wrong_type(cursor, "a string");
}

// `narrow` selects f32. Integers are accepted as well, since get<double>() converts them.
Read read_float(JsonCursor &cursor, bool narrow) {
  const auto c = cursor.peek();
  if (!c || !starts_number(*c))
    return wrong_type(cursor, narrow ? "f32" : "f64");
  auto number = cursor.number();
  if (!number)
    return number;
  const double value = number->get<double>();
  if (!narrow)
    return json(value);
  // Rounded to the nearest float and widened again, so the record holds what the field can hold:
  // 0.1 becomes about 0.100000001. A number such as 1e39 fits a double but turns infinite as a
  // float, and is refused.
  const float nearest = static_cast<float>(value);
  if (std::isinf(nearest))
    return std::unexpected(cursor.error("number out of range"));
  return json(static_cast<double>(nearest));
}

// The minimum is signed and the maximum unsigned so that one struct can hold both the lowest i64
// and the highest u64.
struct IntegerRange {
  std::int64_t min;
  std::uint64_t max;
  std::string_view name;
};

IntegerRange integer_range(Kind kind) {
  switch (kind) {
  case Kind::U8:
    return {0, 0xff, "u8"};
  case Kind::U16:
    return {0, 0xffff, "u16"};
  case Kind::U32:
    return {0, 0xffffffffu, "u32"};
  case Kind::U64:
    return {0, std::numeric_limits<std::uint64_t>::max(), "u64"};
  case Kind::I32:
    return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
            "i32"};
  // Of the kinds read_typed() sends here, only I64 is left for this case.
  default:
    return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
            "i64"};
  }
}

// An integer written without fraction or exponent, in the field's range; the engine's record
// holds unsigned fields as unsigned numbers and signed ones as signed.
Read read_integer(JsonCursor &cursor, Kind kind) {
  const IntegerRange range = integer_range(kind);
  const auto c = cursor.peek();
  if (!c || !starts_number(*c))
    return wrong_type(cursor, range.name);
  auto number = cursor.number();
  if (!number)
    return number;
  // Refused by form and not by value: 1.0 is no integer here.
  if (number->is_number_float())
    return fail(cursor, settings::invalid_type(*number, range.name));
  const bool is_signed = range.min < 0;
  // Tested first, and compared as unsigned, so that a value above the i64 maximum is not misread
  // as negative. For a u8, 300 exceeds 255 and is refused.
  if (number->is_number_unsigned()) {
    const auto value = number->get<std::uint64_t>();
    if (value > range.max)
      return fail(cursor, settings::invalid_value(*number, range.name));
    // The cast cannot overflow: a signed range has a maximum of at most the i64 maximum, checked
    // just above.
    return is_signed ? json(static_cast<std::int64_t>(value)) : json(value);
  }
  const auto value = number->get<std::int64_t>();
  // Negative numbers come this way: -1 is below the minimum 0 of each unsigned kind, while an i32
  // takes it.
  if (value < range.min)
    return fail(cursor, settings::invalid_value(*number, range.name));
  return number;
}

// Returns null for an unknown name. The pointer refers into the type's own table, so it stays
// valid after `name` is gone.
const settings::Variant *find_variant(const Type &type, std::string_view name) {
  for (const settings::Variant &variant : type.variants)
    if (variant.name == name)
      return &variant;
  return nullptr;
}

std::unexpected<PreferencesError> unknown_name(JsonCursor &cursor, const Type &type,
                                               std::string_view name) {
  // Collects the accepted names so that the message can list them.
  std::vector<std::string_view> names;
  for (const settings::Variant &variant : type.variants)
    names.push_back(variant.name);
  return fail(cursor, settings::unknown_variant(name, names));
}

// A choice's object form {"name": null} (or {"name": payload}), its brace consumed.
Read read_choice_object(JsonCursor &cursor, const Type &type) {
  const auto c = cursor.peek();
  if (!c || *c != '"') {
    // An empty object gets "expected value"; another value in the key's place gets a type error.
    if (c && *c != '}')
      return wrong_type(cursor, "variant identifier");
    return std::unexpected(c ? cursor.error_at_next("expected value")
                             : cursor.error("EOF while parsing a value"));
  }
  auto name = cursor.text();
  if (!name)
    return std::unexpected(name.error());
  // Looked up before the colon is read, so an unknown name is reported ahead of a fault behind it.
  const settings::Variant *variant = find_variant(type, *name);
  if (variant == nullptr)
    return unknown_name(cursor, type, *name);
  if (auto colon = cursor.member_colon(); !colon)
    return std::unexpected(colon.error());
  json out;
  // A variant without payload is stored as its bare name, so "x" and {"x": null} give the same
  // record.
  if (variant->payload == nullptr) {
    const auto next = cursor.peek();
    if (!next || *next != 'n')
      return wrong_type(cursor, "unit");
    if (auto read = cursor.literal("null"); !read)
      return std::unexpected(read.error());
    out = *name;
  } else {
    auto payload = read_typed(cursor, *variant->payload);
    if (!payload)
      return payload;
    // With a payload the object form is kept: the name as the single key, the checked payload as
    // its value.
    out = json::object();
    out[*name] = std::move(*payload);
  }
  const auto end = cursor.peek();
  if (!end)
    return std::unexpected(cursor.error("EOF while parsing an object"));
  // Only one member is allowed, so a comma here is an error as well.
  if (*end != '}')
    return std::unexpected(cursor.error_at_next("expected value"));
  cursor.advance();
  return out;
}

// Accepts a bare name or a one-member object. The bare name works only for variants without
// payload; for the others the error says which kind of variant was expected.
Read read_choice(JsonCursor &cursor, const Type &type) {
  const auto c = cursor.peek();
  if (!c)
    return std::unexpected(cursor.error("EOF while parsing a value"));
  if (*c == '"') {
    auto name = cursor.text();
    if (!name)
      return std::unexpected(name.error());
    const settings::Variant *variant = find_variant(type, *name);
    if (variant == nullptr)
      return unknown_name(cursor, type, *name);
    if (variant->payload != nullptr)
      return fail(cursor, settings::invalid_type_text("unit variant", variant->object_body
                                                                          ? "struct variant"
                                                                          : "newtype variant"));
    return json(std::move(*name));
  }
  if (*c != '{')
    return std::unexpected(cursor.error_at_next("expected value"));
  cursor.advance();
  if (auto entered = cursor.enter(); !entered)
    return std::unexpected(entered.error());
  auto read = read_choice_object(cursor, type);
  // Runs whether the object was read or refused, since the result is returned only afterwards.
  cursor.leave();
  return read;
}

// Opens the array or object a value must be; the "invalid type" error otherwise.
PrefsResult<void> open(JsonCursor &cursor, char bracket, std::string_view expected) {
  const auto c = cursor.peek();
  if (!c || *c != bracket)
    return wrong_type(cursor, expected);
  cursor.advance();
  // On success the caller owes a leave() once the closing bracket has been read.
  return cursor.enter();
}

// Reads elements of one type until next_element() reports the end; an empty array gives an empty
// list. An error in one element refuses the whole list.
Read read_list(JsonCursor &cursor, const Type &type) {
  if (auto opened = open(cursor, '[', "a sequence"); !opened)
    return std::unexpected(opened.error());
  json out = json::array();
  for (bool first = true;; first = false) {
    auto more = cursor.next_element(first);
    if (!more)
      return std::unexpected(more.error());
    if (!*more)
      break;
    auto element = read_typed(cursor, *type.element);
    if (!element)
      return element;
    out.push_back(std::move(*element));
  }
  cursor.leave();
  return out;
}

// Any key is accepted and each value is read by the same element type, unlike a record, where the
// key selects the type.
Read read_map(JsonCursor &cursor, const Type &type) {
  if (auto opened = open(cursor, '{', "a map"); !opened)
    return std::unexpected(opened.error());
  json out = json::object();
  for (bool first = true;; first = false) {
    auto more = cursor.next_member(first);
    if (!more)
      return std::unexpected(more.error());
    if (!*more)
      break;
    auto key = cursor.member_key();
    if (!key)
      return std::unexpected(key.error());
    if (auto colon = cursor.member_colon(); !colon)
      return std::unexpected(colon.error());
    auto element = read_typed(cursor, *type.element);
    if (!element)
      return element;
    out[*key] = std::move(*element); // a repeated key keeps its later value
  }
  cursor.leave();
  return out;
}

Read read_tuple(JsonCursor &cursor, const Type &type) {
  // Unnamed tuples are described by their length in error messages.
  const std::string expected = type.name.empty() ? fmt::format("an array of length {}", type.length)
                                                 : std::string(type.name);
  if (auto opened = open(cursor, '[', expected); !opened)
    return std::unexpected(opened.error());
  json out = json::array();
  for (std::size_t i = 0; i < type.length; ++i) {
    auto more = cursor.next_element(i == 0);
    if (!more)
      return std::unexpected(more.error());
    // Too few elements: for length 3, [1,2] stops at i = 2 and reports a length of 2. Too many are
    // left to end_of_array() after the loop.
    if (!*more)
      return fail(cursor, settings::invalid_length(i, expected));
    // Without fields all positions share the element type; with fields each position has its own.
    auto element = read_typed(cursor, type.fields.empty() ? *type.element : *type.fields[i].type);
    if (!element)
      return element;
    out.push_back(std::move(*element));
  }
  if (auto end = cursor.end_of_array(); !end)
    return std::unexpected(end.error());
  cursor.leave();
  return out;
}

const settings::Field *find_field(const Type &type, std::string_view key, std::size_t &index) {
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    const settings::Field &field = type.fields[i];
    // The test for an empty alias matters: without it the key "" would match the first field that
    // has no alias.
    if (field.key == key || (!field.alias.empty() && field.alias == key)) {
      // Written only on a match, so the caller must check the returned pointer before using the
      // index.
      index = i;
      return &field;
    }
  }
  return nullptr;
}

// Fields not read take their defaults, or are refused when the record requires them.
Read complete_record(JsonCursor &cursor, const Type &type, json out,
                     const std::vector<bool> &filled) {
  // filled[i] belongs to fields[i]. Absent fields are handled in table order, so the first missing
  // required one is the one reported.
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    if (filled[i])
      continue;
    if (type.fields[i].required)
      return fail(cursor, settings::missing_field(type.fields[i].key));
    out[std::string(type.fields[i].key)] = settings::field_default(type.fields[i]);
  }
  // The optional finish step sees the record only once it is complete. It may replace the record
  // or refuse it.
  if (type.finish == nullptr)
    return out;
  auto finished = type.finish(std::move(out));
  if (!finished)
    return fail(cursor, finished.error());
  return std::move(*finished);
}

// Array form of a record: position i is field i. The array may stop early, so with four fields and
// two elements the loop closes at i = 2 and complete_record() settles the last two.
Read read_record_elements(JsonCursor &cursor, const Type &type) {
  json out = json::object();
  std::vector<bool> filled(type.fields.size(), false);
  bool closed = false;
  for (std::size_t i = 0; i < type.fields.size() && !closed; ++i) {
    auto more = cursor.next_element(i == 0);
    if (!more)
      return std::unexpected(more.error());
    closed = !*more;
    if (closed)
      break;
    auto element = read_typed(cursor, *type.fields[i].type);
    if (!element)
      return element;
    out[std::string(type.fields[i].key)] = std::move(*element);
    filled[i] = true;
  }
  // If the loop ended by running out of fields, the closing bracket is still unread and further
  // elements must be refused.
  if (!closed)
    if (auto end = cursor.end_of_array(); !end)
      return std::unexpected(end.error());
  cursor.leave();
  return complete_record(cursor, type, std::move(out), filled);
}

// Consumes the bracket and calls enter() for both forms; the function chosen below makes the
// matching leave().
Read read_record(JsonCursor &cursor, const Type &type) {
  const auto c = cursor.peek();
  if (!c || (*c != '{' && *c != '['))
    return wrong_type(cursor, fmt::format("struct {}", type.name));
  cursor.advance();
  if (auto entered = cursor.enter(); !entered)
    return std::unexpected(entered.error());
  return *c == '{' ? read_record_members(cursor, type) : read_record_elements(cursor, type);
}

} // namespace

// Expects the opening brace consumed and enter() done, as read_record() and read_document() do.
// Members may come in any order; complete_record() then deals with those not seen.
Read read_record_members(JsonCursor &cursor, const Type &type) {
  json out = json::object();
  std::vector<bool> filled(type.fields.size(), false);
  for (bool first = true;; first = false) {
    auto more = cursor.next_member(first);
    if (!more)
      return std::unexpected(more.error());
    if (!*more)
      break;
    auto key = cursor.member_key();
    if (!key)
      return std::unexpected(key.error());
    std::size_t index = 0;
    const settings::Field *field = find_field(type, *key, index);
    // Key and alias share one index, so giving a field once under each name is a duplicate too.
    // Unknown keys are not tracked and may repeat.
    if (field != nullptr && filled[index])
      return fail(cursor, settings::duplicate_field(field->key));
    if (auto colon = cursor.member_colon(); !colon)
      return std::unexpected(colon.error());
    // The unknown value must still be read past, or the next member could not be found.
    if (field == nullptr) {
      if (auto skipped = cursor.skip_value(); !skipped)
        return std::unexpected(skipped.error());
      continue;
    }
    auto value = read_typed(cursor, *field->type);
    if (!value)
      return value;
    // Stored under the table's key even when the text used the alias, because decoding looks up
    // only the key.
    out[std::string(field->key)] = std::move(*value);
    filled[index] = true;
  }
  cursor.leave();
  return complete_record(cursor, type, std::move(out), filled);
}

// Expects the cursor at the start of a value, possibly before white space, and returns JSON whose
// shape matches the type.
Read read_typed(JsonCursor &cursor, const Type &type) {
  switch (type.kind) {
  case Kind::Bool:
    return read_flag(cursor);
  case Kind::String:
    return read_text(cursor);
  case Kind::F32:
  case Kind::F64:
    return read_float(cursor, type.kind == Kind::F32);
  case Kind::U8:
  case Kind::U16:
  case Kind::U32:
  case Kind::U64:
  case Kind::I32:
  case Kind::I64:
    return read_integer(cursor, type.kind);
  case Kind::Enum:
    return read_choice(cursor, type);
  case Kind::List:
    return read_list(cursor, type);
  case Kind::Map:
    return read_map(cursor, type);
  case Kind::Record:
    return read_record(cursor, type);
  case Kind::Any:
    return cursor.any_value();
  case Kind::Optional: {
    const auto c = cursor.peek();
    // A leading n can only mean null here, so a misspelling such as "nul" without quotes fails in
    // literal(). Any other value is read as the element type and gets that type's errors.
    if (c && *c == 'n') {
      if (auto read = cursor.literal("null"); !read)
        return std::unexpected(read.error());
      return json(nullptr);
    }
    return read_typed(cursor, *type.element);
  }
  case Kind::Tuple:
    return read_tuple(cursor, type);
  // The value is read first without a schema, then the type's own function checks and converts it.
  // Its error is therefore raised with the cursor already past the value.
  case Kind::Custom: {
    auto value = cursor.any_value();
    if (!value)
      return value;
    auto read = type.custom(*value);
    if (!read)
      return fail(cursor, read.error());
    return std::move(*read);
  }
  }
  return cursor.any_value();
}

} // namespace app
