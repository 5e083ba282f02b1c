/*
 * Checks JSON values against type tables and returns a normalised copy or the first error found.
 * read_value switches on the kind and calls a helper, and the helpers for lists, maps, tuples,
 * records and enums call read_value again for their parts, so one call walks the whole tree.
 * Missing record fields are filled through field_default, which uses the field's fallback text or
 * else default_value. The input is not changed, and no state is kept between calls.
 */
#include "settings/record_reader.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace settings {
namespace {

using json = nlohmann::json;

// Nothing is converted here: 0, 1 and "true" are type errors.
ReadResult read_boolean(const json &value) {
  if (!value.is_boolean())
    return std::unexpected(invalid_type(value, "a boolean"));
  return value;
}

ReadResult read_text(const json &value) {
  if (!value.is_string())
    return std::unexpected(invalid_type(value, "a string"));
  return value;
}

// The nearest 32-bit float; magnitudes past the float range become infinities.
double to_f32(double value) {
  // FLT_MAX is 2^128 - 2^104, so adding 2^103 gives the midpoint between it and 2^128. From there
  // on, rounding to nearest gives infinity. The range is tested first because casting a double
  // beyond the float range is undefined.
  const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (std::fabs(value) >= limit)
    return value < 0 ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
  // The result stays a double but has float precision: 0.1 becomes about 0.100000001490116.
  return static_cast<double>(static_cast<float>(value));
}

// Integers are accepted as well and come out as floating point, so 2 reads as 2.0.
ReadResult read_float(const json &value, bool narrow) {
  if (!value.is_number())
    return std::unexpected(invalid_type(value, narrow ? "f32" : "f64"));
  const double number = value.get<double>();
  return json(narrow ? to_f32(number) : number);
}

// What an unsigned integer's errors expect: its width, or the name its type gives.
std::string_view width_name(const Type &type, std::string_view width) {
  return type.name.empty() ? width : type.name;
}

ReadResult read_unsigned(const json &value, std::uint64_t max, std::string_view name) {
  // The unsigned test has to come first, because is_number_integer is also true for unsigned
  // values. Floating-point numbers match neither test, so 5.0 is a type error even though it is
  // whole.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > max)
      return std::unexpected(invalid_value(value, name));
    return value;
  }
  if (value.is_number_integer()) { // a signed integer, as values built in code hold them
    const std::int64_t number = value.get<std::int64_t>();
    // The sign is tested before the cast: -1 would turn into 2^64 - 1, which the u64 maximum lets
    // through.
    if (number < 0 || static_cast<std::uint64_t>(number) > max)
      return std::unexpected(invalid_value(value, name));
    return json(static_cast<std::uint64_t>(number));
  }
  return std::unexpected(invalid_type(value, name));
}

ReadResult read_signed(const json &value, std::int64_t min, std::int64_t max,
                       std::string_view name) {
  if (value.is_number_unsigned()) {
    // Compared as unsigned, so 2^63 is refused instead of wrapping to a negative number. The cast
    // of max relies on it not being negative, which holds for both callers.
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(max))
      return std::unexpected(invalid_value(value, name));
    return json(value.get<std::int64_t>());
  }
  if (value.is_number_integer()) {
    const std::int64_t number = value.get<std::int64_t>();
    if (number < min || number > max)
      return std::unexpected(invalid_value(value, name));
    return value;
  }
  return std::unexpected(invalid_type(value, name));
}

// The result points into the type's own table and is null when no name matches. Names are compared
// exactly, including case.
const Variant *find_variant(const Type &type, std::string_view name) {
  for (const Variant &variant : type.variants)
    if (variant.name == name)
      return &variant;
  return nullptr;
}

JsonError unknown_name(const Type &type, std::string_view name) {
  std::vector<std::string_view> names;
  names.reserve(type.variants.size());
  for (const Variant &variant : type.variants)
    names.push_back(variant.name);
  return unknown_variant(name, names);
}

// Accepts a bare name such as "spot", or an object with one key that names the variant and holds
// its payload.
ReadResult read_enum(const Type &type, const json &value) {
  if (value.is_string()) {
    const auto &name = value.get_ref<const std::string &>();
    const Variant *variant = find_variant(type, name);
    if (variant == nullptr)
      return std::unexpected(unknown_name(type, name));
    // A variant with a payload cannot be given by name alone, as there would be nothing to read
    // the payload from.
    if (variant->payload != nullptr)
      return std::unexpected(invalid_type_text(
          "unit variant", variant->object_body ? "struct variant" : "newtype variant"));
    return value;
  }
  if (!value.is_object())
    return std::unexpected(invalid_type(value, "string or map"));
  // With exactly one key, begin() below is valid and there is no doubt which variant is meant.
  if (value.size() != 1)
    return std::unexpected(invalid_value(value, "map with a single key"));
  const auto entry = value.begin();
  const Variant *variant = find_variant(type, entry.key());
  if (variant == nullptr)
    return std::unexpected(unknown_name(type, entry.key()));
  if (variant->payload == nullptr) {
    if (!entry.value().is_null())
      return std::unexpected(invalid_type(entry.value(), "unit"));
    // Both spellings of a variant without payload end up the same: {"spot": null} is returned as
    // "spot".
    return json(entry.key());
  }
  // Checked here because read_record would also accept an array for the payload.
  if (variant->object_body && !entry.value().is_object())
    return std::unexpected(invalid_type(entry.value(), "struct variant"));
  auto payload = read_value(*variant->payload, entry.value());
  if (!payload)
    return payload;
  json out = json::object();
  out[entry.key()] = std::move(*payload);
  return out;
}

// The first element that fails ends the read, and its error is returned without the element's
// position.
ReadResult read_list(const Type &type, const json &value) {
  if (!value.is_array())
    return std::unexpected(invalid_type(value, "a sequence"));
  json out = json::array();
  for (const json &element : value) {
    auto read = read_value(*type.element, element);
    if (!read)
      return read;
    out.push_back(std::move(*read));
  }
  return out;
}

ReadResult read_map(const Type &type, const json &value) {
  if (!value.is_object())
    return std::unexpected(invalid_type(value, "a map"));
  json out = json::object();
  for (const auto &[key, element] : value.items()) {
    auto read = read_value(*type.element, element);
    if (!read)
      return read;
    out[key] = std::move(*read);
  }
  return out;
}

ReadResult read_tuple(const Type &type, const json &value) {
  // A tuple type may carry its own wording for errors, such as "an array of length 3"; otherwise
  // the size is spelled out.
  const std::string expected =
      type.name.empty() ? fmt::format("a tuple of size {}", type.length) : std::string(type.name);
  if (!value.is_array())
    return std::unexpected(invalid_type(value, expected));
  // Too short and too long are told apart: two numbers for a triple report the expected shape,
  // while four report "fewer elements in array".
  if (value.size() < type.length)
    return std::unexpected(invalid_length(value.size(), expected));
  if (value.size() > type.length)
    return std::unexpected(invalid_length(value.size(), "fewer elements in array"));
  json out = json::array();
  for (std::size_t i = 0; i < type.length; ++i) {
    // A tuple either gives a type for each position in fields or shares one element type over its
    // whole length.
    const Type &element = type.fields.empty() ? *type.element : *type.fields[i].type;
    auto read = read_value(element, value[i]);
    if (!read)
      return read;
    out.push_back(std::move(*read));
  }
  return out;
}

// Also gives back the field's position, which read_record_object uses to mark it as filled. The
// index is set only when a field is found.
const Field *find_field(const Type &type, std::string_view key, std::size_t &index) {
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    const Field &field = type.fields[i];
    if (field.key == key || (!field.alias.empty() && field.alias == key)) {
      index = i;
      return &field;
    }
  }
  return nullptr;
}

ReadResult read_record_object(const Type &type, const json &value) {
  json out = json::object();
  std::vector<bool> filled(type.fields.size(), false);
  for (const auto &[key, element] : value.items()) {
    std::size_t index = 0;
    const Field *field = find_field(type, key, index);
    // Unknown keys are ignored and do not reach the output.
    if (field == nullptr)
      continue;
    // A JSON object holds a key once, so this happens when a field is given under both its key and
    // its alias.
    if (filled[index])
      return std::unexpected(duplicate_field(field->key));
    auto read = read_value(*field->type, element);
    if (!read)
      return read;
    // Stored under the main key even if the alias was read, so later code has one name to look
    // for.
    out[std::string(field->key)] = std::move(*read);
    filled[index] = true;
  }
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    if (filled[i])
      continue;
    if (type.fields[i].required)
      return std::unexpected(missing_field(type.fields[i].key));
    out[std::string(type.fields[i].key)] = field_default(type.fields[i]);
  }
  return out;
}

// Reads the values by position in table order. For an action, ["A"] gives the name and defaults
// for the rest, while [] fails with length 0 because the name is required.
ReadResult read_record_array(const Type &type, const json &value) {
  if (value.size() > type.fields.size())
    return std::unexpected(invalid_length(value.size(), "fewer elements in array"));
  json out = json::object();
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    const Field &field = type.fields[i];
    if (i < value.size()) {
      auto read = read_value(*field.type, value[i]);
      if (!read)
        return read;
      out[std::string(field.key)] = std::move(*read);
    } else if (field.required) {
      // The count names the missing field's position: defaulted fields before it count as read.
      return std::unexpected(invalid_length(
          i, fmt::format("struct {} with {} elements", type.name, type.fields.size())));
    } else {
      out[std::string(field.key)] = field_default(field);
    }
  }
  return out;
}

ReadResult read_record(const Type &type, const json &value) {
  if (!value.is_object() && !value.is_array())
    return std::unexpected(invalid_type(value, fmt::format("struct {}", type.name)));
  auto read = value.is_object() ? read_record_object(type, value) : read_record_array(type, value);
  // finish may count on every field being present and of the right type, because it is skipped
  // when reading failed.
  if (!read || type.finish == nullptr)
    return read;
  return type.finish(std::move(*read));
}

} // namespace

// The recursion ends at scalar kinds, at Any, which is returned unchecked, and at Custom, whose
// function takes over the reading.
ReadResult read_value(const Type &type, const json &value) {
  switch (type.kind) {
  case Kind::Bool:
    return read_boolean(value);
  case Kind::String:
    return read_text(value);
  case Kind::F32:
    return read_float(value, true);
  case Kind::F64:
    return read_float(value, false);
  case Kind::U8:
    return read_unsigned(value, 0xffu, width_name(type, "u8"));
  case Kind::U16:
    return read_unsigned(value, 0xffffu, width_name(type, "u16"));
  case Kind::U32:
    return read_unsigned(value, 0xffffffffu, width_name(type, "u32"));
  case Kind::U64:
    // The limit is the full 64-bit range, so among integers only negative ones are refused.
    return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), width_name(type, "u64"));
  case Kind::I32:
    return read_signed(value, std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max(), "i32");
  case Kind::I64:
    return read_signed(value, std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max(), "i64");
  case Kind::Enum:
    return read_enum(type, value);
  case Kind::List:
    return read_list(type, value);
  case Kind::Map:
    return read_map(type, value);
  case Kind::Record:
    return read_record(type, value);
  case Kind::Any:
    return value;
  case Kind::Optional:
    // Null is settled here because the element type would normally refuse it.
    if (value.is_null())
      return value;
    return read_value(*type.element, value);
  case Kind::Tuple:
    return read_tuple(type, value);
  case Kind::Custom:
    return type.custom(value);
  }
  return value;
}

json default_value(const Type &type) {
  switch (type.kind) {
  case Kind::Bool:
    return false;
  case Kind::String:
    return "";
  case Kind::F32:
  case Kind::F64:
    return 0.0;
  case Kind::U8:
  case Kind::U16:
  case Kind::U32:
  case Kind::U64:
    // Unsigned zero matches the form in which read_unsigned stores its numbers.
    return 0u;
  case Kind::I32:
  case Kind::I64:
    return 0;
  case Kind::Enum:
    // The first variant serves as the default, so the order of an enumeration's names matters.
    return type.variants.empty() ? json() : json(type.variants.front().name);
  case Kind::List:
  case Kind::Tuple:
    return json::array();
  case Kind::Map:
    return json::object();
  case Kind::Record: {
    // Required fields are left out, as they have no default; a record that has them gives an
    // object without those keys.
    json out = json::object();
    for (const Field &field : type.fields)
      if (!field.required)
        out[std::string(field.key)] = field_default(field);
    return out;
  }
  case Kind::Any:
  case Kind::Optional:
  case Kind::Custom:
    return nullptr;
  }
  return nullptr;
}

json field_default(const Field &field) {
  if (field.fallback.empty())
    return default_value(*field.type);
  // The fallback is JSON text: null is written as "null", and a string needs its quotes within the
  // text. parse throws on malformed text, so a bad fallback shows up when the default is first
  // needed.
  return json::parse(field.fallback);
}

// Does a complete read and drops the result, so it costs as much as read_value.
bool is_valid(const Type &type, const json &value) { return read_value(type, value).has_value(); }

// The span views the type's own table and copies nothing, so that table has to outlive it.
std::span<const Variant> names_of(const Type &type) { return type.variants; }

} // namespace settings
