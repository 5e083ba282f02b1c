/*
 * Checks and reads the parameters of control requests, giving either a value or an error text
 * meant for the client. The readers return an empty optional for a missing member and an error for
 * a wrong one, so callers can apply a default without hiding a mistake. `check_params_object`
 * refuses unknown fields, and the modifier check builds on it. The names passed in appear
 * unchanged in the texts.
 */
#include "app/control_params.hpp"

#include "engine/param_integer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace app {

using Json = nlohmann::json;

namespace {

std::string joined(ParamNames names) {
  std::string out;
  for (const auto name : names) {
    if (!out.empty())
      out += ", ";
    out += name;
  }
  return out;
}

bool listed(ParamNames names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

const Json *member(const Json &params, std::string_view name) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(name);
  return it == params.end() ? nullptr : &*it;
}

// Reports the first offender in the order of `names`; missing members are fine. The prefix just
// goes into the text, as in "modifiers.shift must be a boolean".
std::optional<std::string> first_non_boolean(const Json &object, ParamNames names,
                                             std::string_view prefix) {
  for (const auto name : names)
    if (const Json *value = member(object, name); value && !value->is_boolean())
      return fmt::format("{}{} must be a boolean", prefix, name);
  return std::nullopt;
}

} // namespace

ParamResult<Json> check_params_object(const Json &value, std::optional<std::string_view> name,
                                      ParamNames allowed) {
  // Null stands for empty params just at the top level. A named member given as null, such as
  // "modifiers", is refused as not an object.
  if (value.is_null() && !name)
    return Json::object();
  if (!value.is_object())
    return std::unexpected(fmt::format("{} must be an object", name ? *name : "params"));
  const std::string field = name ? fmt::format("{} field", *name) : std::string("field");
  for (const auto &[key, ignored] : value.items())
    if (!listed(allowed, key))
      return std::unexpected(
          fmt::format("unknown {} `{}` (fields: {})", field, key, joined(allowed)));
  return value;
}

ParamResult<std::optional<std::string>> param_choice(const Json &params, std::string_view name,
                                                     ParamNames values) {
  const Json *value = member(params, name);
  // A missing member is no error, but one given as null is: it fails the string test below.
  if (!value)
    return std::nullopt;
  if (!value->is_string())
    return std::unexpected(fmt::format("{} must be a string", name));
  const auto &text = value->get_ref<const std::string &>();
  if (!listed(values, text))
    return std::unexpected(fmt::format("unknown {} `{}` ({})", name, text, joined(values)));
  return text;
}

ParamResult<std::optional<double>> param_number(const Json &params, std::string_view name,
                                                std::optional<std::pair<double, double>> range) {
  const Json *value = member(params, name);
  if (!value)
    return std::nullopt;
  // Anything that is not a number becomes NaN, so the single test below refuses strings, null and
  // infinities with the same text.
  const double number = value->is_number() ? value->get<double>() : NAN;
  if (!std::isfinite(number))
    return std::unexpected(fmt::format("{} must be a finite number", name));
  // Both ends are allowed: with a range of 0 to 1, the value 1 passes and 1.5 gives "must be
  // between 0 and 1 (got 1.5)".
  if (range && (number < range->first || number > range->second))
    return std::unexpected(fmt::format("{} must be between {} and {} (got {})", name,
                                       shortest_number(range->first),
                                       shortest_number(range->second), shortest_number(number)));
  return number;
}

// Accepts the flags either directly in `params` or in a "modifiers" object. The object replaces
// the direct flags and is not merged with them: {"shift": true, "modifiers": {"alt": true}} yields
// just alt. The direct flags must be booleans even then.
ParamResult<Json> check_modifier_params(const Json &params, ParamNames names) {
  if (auto refused = first_non_boolean(params, names, ""))
    return std::unexpected(std::move(*refused));
  const Json *modifiers = member(params, "modifiers");
  // Without the object the whole of `params` is returned, other members included.
  if (!modifiers)
    return params.is_object() ? params : Json::object();
  auto checked = check_params_object(*modifiers, "modifiers", names);
  if (!checked)
    return checked;
  if (auto refused = first_non_boolean(*checked, names, "modifiers."))
    return std::unexpected(std::move(*refused));
  return checked;
}

ParamResult<std::optional<std::uint64_t>> read_opt_uint(const Json &params, std::string_view name) {
  const Json *value = member(params, name);
  if (!value)
    return std::nullopt;
  // `param_u64` gives no value for both a missing and a bad member; the test above has ruled out
  // missing, so no value here means bad.
  if (auto number = param_u64(params, name))
    return number;
  return std::unexpected(fmt::format("{} must be a non-negative integer", name));
}

std::optional<std::uint64_t> param_u64(const Json &params, std::string_view name) {
  const Json *value = member(params, name);
  return value ? engine::non_negative_integer(*value) : std::nullopt;
}

std::string shortest_number(double value) {
  // The shortest form of a double needs at most 24 characters, so this cannot overflow. No
  // terminating zero is written, hence the end pointer below.
  char text[32];
  const auto written = std::to_chars(std::begin(text), std::end(text), value);
  return std::string(text, written.ptr);
}

} // namespace app
