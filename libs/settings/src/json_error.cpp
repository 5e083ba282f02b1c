/*
 * Builds the one-line texts of JSON reading errors, each wrapped in a JsonError without a
 * position. The messages about a wrong type or value quote the offending JSON through
 * describe_found, which names its kind and, for booleans, numbers and strings, the value itself. A
 * caller that knows where the value stood appends the position afterwards.
 */
#include "settings/json_error.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace settings {
namespace {

// Floats are named with a decimal point even when whole ("1000.0"), as the JSON reader does.
std::string float_text(double value) {
  // NaN and the infinities return early, since their text holds neither '.' nor 'e' and would
  // otherwise gain a ".0".
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  std::string text = fmt::format("{}", value);
  // An exponent already marks a float: 1e+20 stays as it is, while 1000 becomes 1000.0.
  if (text.find_first_of(".e") == std::string::npos)
    text += ".0";
  return text;
}

} // namespace

std::string describe_found(const nlohmann::json &value) {
  switch (value.type()) {
  case nlohmann::json::value_t::null:
    return "null";
  case nlohmann::json::value_t::boolean:
    return fmt::format("boolean `{}`", value.get<bool>());
  // Unsigned has its own case because a value above the int64 maximum would come out negative if
  // read as signed.
  case nlohmann::json::value_t::number_unsigned:
    return fmt::format("integer `{}`", value.get<std::uint64_t>());
  case nlohmann::json::value_t::number_integer:
    return fmt::format("integer `{}`", value.get<std::int64_t>());
  case nlohmann::json::value_t::number_float:
    return fmt::format("floating point `{}`", float_text(value.get<double>()));
  case nlohmann::json::value_t::string:
    // dump() supplies the quotes and escapes, so a string holding a line break still gives a
    // one-line message.
    return fmt::format("string {}", value.dump());
  case nlohmann::json::value_t::array:
    // Containers are named by kind only, which keeps the message short however large the value is.
    return "sequence";
  case nlohmann::json::value_t::object:
    return "map";
  default:
    return "byte array";
  }
}

JsonError invalid_type(const nlohmann::json &found, std::string_view expected) {
  return invalid_type_text(describe_found(found), expected);
}

JsonError invalid_type_text(std::string_view found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", found, expected)};
}

JsonError invalid_value(const nlohmann::json &found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", describe_found(found), expected)};
}

JsonError invalid_length(std::size_t length, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", length, expected)};
}

JsonError missing_field(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }

JsonError duplicate_field(std::string_view key) {
  return {fmt::format("duplicate field `{}`", key)};
}

JsonError unknown_variant(std::string_view name, std::span<const std::string_view> accepted) {
  std::string list;
  if (accepted.empty()) {
    list = "no variants";
  } else if (accepted.size() == 1) {
    list = fmt::format("`{}`", accepted[0]);
  } else if (accepted.size() == 2) {
    list = fmt::format("`{}` or `{}`", accepted[0], accepted[1]);
  } else {
    // Three or more names are listed after "one of", with the separator before each name but the
    // first.
    list = "one of ";
    for (std::size_t i = 0; i < accepted.size(); ++i)
      list += fmt::format("{}`{}`", i == 0 ? "" : ", ", accepted[i]);
  }
  return {fmt::format("unknown variant `{}`, expected {}", name, list)};
}

} // namespace settings
