/*
 * Checks tool arguments against a RecordSpec and builds a new object from the accepted members.
 * read_record looks up each given key, read_value converts or refuses its value by field type, and
 * afterwards missing fields are reported or given their default. A RunSteps field leads back into
 * read_record for its steps, so they obey the same rules as the outer record. The first error ends
 * the reading and travels up unchanged as the message text.
 */
#include "automation/mcp_records.hpp"

#include "mcp/record_catalogue.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace automation {
namespace {

using Json = nlohmann::json;
using Read = std::expected<std::optional<Json>, std::string>;

std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // fmt prints 3.0 as `3`, which would read like an integer, so `.0` is added. Text with a point
  // or an exponent, `inf` and `nan` contain one of the searched characters and stay as they are.
  if (text.find_first_of(".eni") == std::string::npos)
    text += ".0";
  return text;
}

// What was found, in the words of the messages.
std::string found(const Json &value) {
  switch (value.type()) {
  case Json::value_t::boolean:
    return fmt::format("boolean `{}`", value.get<bool>());
  case Json::value_t::number_unsigned:
    return fmt::format("integer `{}`", value.get<std::uint64_t>());
  case Json::value_t::number_integer:
    return fmt::format("integer `{}`", value.get<std::int64_t>());
  case Json::value_t::number_float:
    return fmt::format("floating point `{}`", float_text(value.get<double>()));
  case Json::value_t::string:
    // dump adds the quotes and escapes; the replace handler keeps invalid UTF-8 from throwing
    // while an error is being reported.
    return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
  case Json::value_t::null:
    return "unit value";
  case Json::value_t::array:
    return "sequence";
  default:
    return "map";
  }
}

std::string invalid_type(const Json &value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found(value), expected);
}

std::string_view expected_text(FieldType type) {
  switch (type) {
  case FieldType::Text:
    return "a string";
  case FieldType::Boolean:
    return "a boolean";
  case FieldType::U8:
    return "u8";
  case FieldType::U32:
    return "u32";
  case FieldType::U64:
    return "u64";
  case FieldType::Usize:
    return "usize";
  case FieldType::F64:
    return "f64";
  case FieldType::F64Pair:
    return "an array of length 2";
  case FieldType::PointerKind:
    return "enum PointerKind";
  default:
    return "a sequence";
  }
}

std::uint64_t type_max(FieldType type) {
  switch (type) {
  case FieldType::U8:
    return 255;
  case FieldType::U32:
    return std::numeric_limits<std::uint32_t>::max();
  default:
    return std::numeric_limits<std::uint64_t>::max();
  }
}

Read read_unsigned(FieldType type, const Json &value) {
  // A non-negative number can be stored as signed when it was set from C++ rather than parsed, so
  // both kinds are accepted and the result is stored as unsigned. For U8, 255 passes and 300 fails
  // with "invalid value: integer `300`, expected u8".
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    if (value.get<std::uint64_t>() > type_max(type))
      return std::unexpected(
          fmt::format("invalid value: {}, expected {}", found(value), expected_text(type)));
    return Json(value.get<std::uint64_t>());
  }
  // Negative integers get here: the right type but out of range. A float such as 2.0 goes on to
  // the type error below, as it is not converted.
  if (value.is_number_integer())
    return std::unexpected(
        fmt::format("invalid value: {}, expected {}", found(value), expected_text(type)));
  return std::unexpected(invalid_type(value, expected_text(type)));
}

// Expects at least one name; unknown_field deals with an empty record itself. Two names give "`a`
// or `b`", three give "one of `a`, `b`, `c`".
std::string names_text(std::span<const std::string_view> names) {
  if (names.size() == 1)
    return fmt::format("`{}`", names[0]);
  if (names.size() == 2)
    return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string text = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i)
    text += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
  return text;
}

std::string unknown_field(const RecordSpec &record, std::string_view key) {
  if (record.fields.empty())
    return fmt::format("unknown field `{}`, there are no fields", key);
  std::vector<std::string_view> names;
  for (const auto &field : record.fields)
    names.push_back(field.name);
  return fmt::format("unknown field `{}`, expected {}", key, names_text(names));
}

Read read_steps(const Json &value);

Read read_value(const FieldSpec &field, const Json &value) {
  // Null is settled before the type. For an optional field it counts as absent, and the empty
  // result keeps the key out of the record; an Any field that is not optional keeps the null;
  // other fields refuse it as "unit value".
  if (value.is_null()) {
    if (field.presence == Presence::Optional)
      return std::optional<Json>{};
    if (field.type == FieldType::Any)
      return value;
    return std::unexpected(invalid_type(value, expected_text(field.type)));
  }
  // A break from a case means that the value has the wrong type and leads to the shared message at
  // the end.
  switch (field.type) {
  case FieldType::Text:
    if (value.is_string())
      return value;
    break;
  case FieldType::Boolean:
    if (value.is_boolean())
      return value;
    break;
  case FieldType::U8:
  case FieldType::U32:
  case FieldType::U64:
  case FieldType::Usize:
    return read_unsigned(field.type, value);
  case FieldType::F64:
    // Integers are accepted too and widened, so 3 is stored as 3.0.
    if (value.is_number())
      return Json(value.get<double>());
    break;
  case FieldType::Any:
    return value;
  case FieldType::TextList:
    if (!value.is_array())
      break;
    for (const auto &item : value)
      if (!item.is_string())
        return std::unexpected(invalid_type(item, "a string"));
    return value;
  case FieldType::F64Pair: {
    if (!value.is_array())
      break;
    // A wrong count has a message of its own, apart from the one for a wrong type. [1, 2] passes
    // and becomes [1.0, 2.0].
    if (value.size() != 2)
      return std::unexpected(
          fmt::format("invalid length {}, expected an array of length 2", value.size()));
    Json pair = Json::array();
    for (const auto &item : value) {
      if (!item.is_number())
        return std::unexpected(invalid_type(item, "f64"));
      pair.push_back(item.get<double>());
    }
    return pair;
  }
  case FieldType::PointerKind: {
    if (!value.is_string())
      break;
    const auto &text = value.get_ref<const std::string &>();
    if (text == "down" || text == "move" || text == "up")
      return value;
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected one of `down`, `move`, `up`", text));
  }
  // The outer array is tested here; the events are passed on as they came.
  case FieldType::PointerEvents:
    if (value.is_array())
      return value;
    break;
  case FieldType::RunSteps:
    if (value.is_array())
      return read_steps(value);
    break;
  }
  return std::unexpected(invalid_type(value, expected_text(field.type)));
}

// A step may also be written [id, params, wait], as many of them as are given.
std::expected<Json, std::string> read_step_array(const Json &value) {
  // Positions follow the order of the record's fields, so reordering those changes what an array
  // step means. A short array is no error here: read_record reports a required field that was not
  // reached as missing.
  const RecordSpec &record = run_params_record();
  if (value.empty() || value.size() > record.fields.size())
    return std::unexpected(fmt::format("invalid length {}, expected struct {} with {} elements",
                                       value.size(), record.name, record.fields.size()));
  Json object = Json::object();
  for (std::size_t i = 0; i < value.size(); ++i)
    object[std::string(record.fields[i].name)] = value[i];
  return read_record(record, object);
}

// The result keeps the order and count of the input, and one bad step fails the whole list.
Read read_steps(const Json &value) {
  Json steps = Json::array();
  for (const auto &item : value) {
    std::expected<Json, std::string> step;
    if (item.is_array())
      step = read_step_array(item);
    else if (item.is_object())
      step = read_record(run_params_record(), item);
    else
      step = std::unexpected(invalid_type(item, "struct RunParams"));
    if (!step)
      return std::unexpected(std::move(step.error()));
    steps.push_back(std::move(*step));
  }
  return steps;
}

const FieldSpec *find_field(const RecordSpec &record, std::string_view name) {
  for (const auto &field : record.fields)
    if (field.name == name)
      return &field;
  return nullptr;
}

} // namespace

std::expected<Json, std::string> read_record(const RecordSpec &record, const Json &arguments) {
  // Null stands for no arguments: it is read like an empty object, so required fields are then
  // reported as missing.
  if (!arguments.is_null() && !arguments.is_object())
    return std::unexpected(invalid_type(arguments, fmt::format("struct {}", record.name)));
  Json read = Json::object();
  if (arguments.is_object()) {
    // nlohmann::json keeps its objects sorted by key, so which of two bad members is reported
    // depends on their names and not on the order in which they were sent.
    for (const auto &[key, value] : arguments.items()) {
      const FieldSpec *field = find_field(record, key);
      if (!field) {
        // An open record drops unknown keys silently; they do not appear in the result.
        if (record.open)
          continue;
        return std::unexpected(unknown_field(record, key));
      }
      auto member = read_value(*field, value);
      if (!member)
        return std::unexpected(std::move(member.error()));
      if (*member)
        read[key] = std::move(**member);
    }
  }
  for (const auto &field : record.fields) {
    // Tested on the arguments rather than on `read`, where an optional null has left no trace. A
    // key given as null thus counts as given.
    const bool given = arguments.is_object() && arguments.contains(field.name);
    if (field.presence == Presence::Required && !given)
      return std::unexpected(fmt::format("missing field `{}`", field.name));
    if (field.presence == Presence::DefaultFalse && !given)
      read[std::string(field.name)] = false;
  }
  return read;
}

} // namespace automation
