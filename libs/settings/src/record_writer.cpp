/*
 * Turns values held in memory into the JSON to be saved, led by the same type tables as the
 * reader. write_value switches on the kind and recurses through lists, maps, tuples, records and
 * enum payloads. It reports no errors: a value whose shape does not fit its type is returned as it
 * is, so checking belongs to the reader.
 */
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace settings {
namespace {

using json = nlohmann::json;

json write_number(const json &value) {
  // JSON has no infinity or NaN, and the reader can produce infinities when it narrows to 32 bits.
  // They become null here, while integers pass through.
  if (value.is_number_float() && !std::isfinite(value.get<double>()))
    return nullptr;
  return value;
}

json write_each(const Type &element, const json &value) {
  // The container follows the value, not the type, so maps and lists share this function.
  json out = value.is_object() ? json::object() : json::array();
  if (value.is_object()) {
    for (const auto &[key, item] : value.items())
      out[key] = write_value(element, item);
  } else {
    for (const json &item : value)
      out.push_back(write_value(element, item));
  }
  return out;
}

json write_record(const Type &type, const json &value) {
  json out = json::object();
  // Walks the table and not the value, so keys unknown to the table are dropped.
  for (const Field &field : type.fields) {
    const auto found = value.find(field.key);
    // The end test must come first, since the others dereference the iterator. empty() is true for
    // null, [] and {} but not for an empty string, so only_when_filled still writes "".
    if (found == value.end() || (field.only_when_true && *found != true) ||
        (field.only_when_filled && found->empty()))
      continue;
    if (found != value.end())
      out[std::string(field.key)] = write_value(*field.type, *found);
  }
  return out;
}

json write_enum(const Type &type, const json &value) {
  // A bare name has nothing to convert and is returned as it is.
  if (!value.is_object() || value.size() != 1)
    return value;
  for (const Variant &variant : type.variants) {
    if (variant.payload != nullptr && variant.name == value.begin().key()) {
      json out = json::object();
      out[value.begin().key()] = write_value(*variant.payload, value.begin().value());
      return out;
    }
  }
  return value;
}

} // namespace

json write_value(const Type &type, const json &value) {
  switch (type.kind) {
  case Kind::F32:
  case Kind::F64:
    return write_number(value);
  case Kind::Tuple:
    if (!type.fields.empty()) {
      // The sizes must agree, because the loop indexes the value by the table's positions.
      if (!value.is_array() || value.size() != type.fields.size())
        return value;
      nlohmann::json out = nlohmann::json::array();
      for (std::size_t i = 0; i < type.fields.size(); ++i)
        out.push_back(write_value(*type.fields[i].type, value[i]));
      return out;
    }
    // A tuple without fields has one element type throughout, so it is written like a list.
    [[fallthrough]];
  case Kind::List:
  case Kind::Map:
    if (!value.is_structured())
      return value;
    return write_each(*type.element, value);
  case Kind::Record:
    if (!value.is_object())
      return value;
    return write_record(type, value);
  case Kind::Optional:
    return value.is_null() ? value : write_value(*type.element, value);
  case Kind::Enum:
    return write_enum(type, value);
  default:
    return value;
  }
}

} // namespace settings
